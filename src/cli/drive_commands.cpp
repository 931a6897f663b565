// `status`, `mount` and `eject`: the loggers as the drive section shows them, and the same mount and
// eject, without a window.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "receipts/receipt_store.hpp"
#include "subcommands.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {
namespace {

std::string or_dash(const std::optional<std::string>& value) { return value ? *value : "-"; }

std::string record_line(const volume::DriveRecord& record) {
  std::string line = record.path ? *record.path : or_dash(record.device);
  line += record.mounted ? ": mounted" : ": not mounted";
  if (record.device) line += ", device " + *record.device;
  if (record.drive_name) line += ", " + *record.drive_name;
  if (record.serial) line += ", serial " + *record.serial;
  if (record.file_system_uuid) line += ", file system " + *record.file_system_uuid;
  return line + "\n";
}

// The newest receipts of the logger, as the drive section asks for them: by file system, else serial.
Expected<nlohmann::ordered_json> receipts_of(const volume::DriveRecord& record) {
  receipts::ReceiptFilter filter;
  if (record.file_system_uuid) {
    filter.file_system_uuid = record.file_system_uuid;
  } else {
    filter.serial = record.serial;
  }
  auto list = receipts::list_write_receipts(device_id, filter);
  if (!list) return list.failure();
  return receipts::to_json(list.value());
}

// The one mounted logger's files and whether it took its newest write, as JSON for --json.
Expected<nlohmann::ordered_json> one_logger(const volume::DriveRecord& record, const Model& model,
                                            const volume::VolumeHost& host) {
  auto files = volume::read_device_files(device_id, *record.path, host);
  if (!files) return files.failure();
  auto receipts = receipts_of(record);
  if (!receipts) return receipts.failure();
  const std::string files_json = volume::to_json(files.value()).dump();
  const std::string receipts_json = receipts.value().dump();
  const std::string_view texts[] = {files_json, receipts_json};
  auto verdict = model.call_text("driveVerdict", texts);
  if (!verdict) return verdict.failure();
  nlohmann::ordered_json json;
  json["files"] = volume::to_json(files.value());
  json["verdict"] = nlohmann::ordered_json::parse(verdict.value(), nullptr, false);
  return json;
}

std::string files_text(const nlohmann::ordered_json& logger) {
  std::string text;
  for (const auto& [key, name] : {std::pair{"config", "CONFIG.TXT"}, std::pair{"info", "INFO.TXT"}}) {
    const auto& file = logger["files"][key];
    if (file.is_null()) {
      text += std::string("\n") + name + ": none\n";
    } else {
      text += std::string("\n") + name + " (modified " + file["modifiedAt"].get<std::string>() + "):\n" +
              file["text"].get<std::string>();
      if (!text.ends_with('\n')) text += "\n";
    }
  }
  const auto& verdict = logger["verdict"];
  text += "\n" +
          (verdict.is_object() ? verdict["text"].get<std::string>()
                               : std::string("No write is recorded for this logger.")) +
          "\n";
  return text;
}

}  // namespace

int run_status(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--json"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("status: " + read.problem);
  if (!read.operands.empty()) return usage_error("status takes no operands");
  const volume::VolumeHost& host = session.host();
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return failure(drives.error(), invalid);
  std::vector<const volume::DriveRecord*> mounted;
  for (const auto& record : drives.value())
    if (record.mounted && record.path) mounted.push_back(&record);

  std::optional<nlohmann::ordered_json> logger;
  if (mounted.size() == 1) {
    const Model* model = session.model();
    if (model == nullptr) return failure(session.failure(), trouble);
    auto read_logger = one_logger(*mounted.front(), *model, host);
    if (!read_logger) return failure(*mounted.front()->path + ": " + read_logger.error(), invalid);
    logger = std::move(read_logger.value());
  }
  if (read.has("--json")) {
    nlohmann::ordered_json json;
    json["drives"] = nlohmann::ordered_json::array();
    for (const auto& record : drives.value()) json["drives"].push_back(volume::to_json(record));
    json["logger"] = logger ? *logger : nlohmann::ordered_json();
    write(stdout, json.dump(2) + "\n");
    return success;
  }
  if (drives->empty()) {
    write(stdout, "No R-7350 found.\n");
    return success;
  }
  std::string text;
  for (const auto& record : drives.value()) text += record_line(record);
  if (logger) text += files_text(*logger);
  write(stdout, text);
  return success;
}

int run_mount(std::span<const std::string_view> arguments, Session& session) {
  if (!arguments.empty()) return usage_error("mount takes no arguments");
  const volume::VolumeHost& host = session.host();
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return failure(drives.error(), invalid);
  std::vector<const volume::DriveRecord*> unmounted;
  for (const auto& record : drives.value())
    if (!record.mounted && record.device) unmounted.push_back(&record);
  if (unmounted.empty()) return failure("No R-7350 is waiting to be mounted.", invalid);
  if (unmounted.size() > 1) {
    return failure("Several R-7350 are waiting to be mounted; connect one at a time.", invalid);
  }
  auto mounted = volume::mount_device_drive(device_id, *unmounted.front()->device, host);
  if (!mounted) return failure(mounted.error(), invalid);
  write(stdout, mounted.value() + ": mounted\n");
  return success;
}

int run_eject(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--all"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("eject: " + read.problem);
  if (!read.operands.empty()) return usage_error("eject takes no operands");
  const volume::VolumeHost& host = session.host();
  if (!read.has("--all")) {
    auto found = volume::find_device_volume(device_id, host);
    if (!found) return failure(found.error(), invalid);
    if (auto ejected = volume::eject_device_volume(device_id, host); !ejected) {
      return failure(ejected.error(), invalid);
    }
    write(stdout, (found->path ? *found->path : std::string("R-7350")) + ": ejected\n");
    return success;
  }
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return failure(drives.error(), invalid);
  bool all_ejected = true;
  for (const auto& record : drives.value()) {
    if (!record.mounted || !record.path) continue;
    if (auto ejected = volume::eject_device_drive(device_id, *record.path, host); !ejected) {
      all_ejected = false;
      std::fflush(stdout);
      write(stderr, *record.path + ": failed: " + ejected.error() + "\n");
    } else {
      write(stdout, *record.path + ": ejected\n");
    }
  }
  return all_ejected ? success : invalid;
}

}  // namespace veltrana::cli::detail
