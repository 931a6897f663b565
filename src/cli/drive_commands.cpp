// `status`, `mount` and `eject`: the loggers as the drive section shows them, and the same mount and
// eject, without a window.

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "receipts/receipt_store.hpp"
#include "subcommands.hpp"
#include "support/time_text.hpp"
#include "support/translate.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {
namespace {

std::string or_dash(const std::optional<std::string>& value) { return value ? *value : "-"; }

// A logger's line of the listing: its place and state, then each fact it tells, in the order of a list.
std::string record_line(const volume::DriveRecord& record, const std::optional<std::string>& tag) {
  const std::string where = record.path ? *record.path : or_dash(record.device);
  // TRANSLATORS: {path} is the logger's mount point, or its device file where it is not mounted.
  std::string line =
      record.mounted ? _("{path}: mounted", {{"path", where}}) : _("{path}: not mounted", {{"path", where}});
  const auto add = [&line](std::string fact) {
    // TRANSLATORS: adds one more fact to a logger's line of the listing ("/media/R-7350: mounted, tag
    // elk-14"); {line} is the line so far, {fact} the fact.
    line = _("{line}, {fact}", {{"line", line}, {"fact", fact}});
  };
  // TRANSLATORS: {tag} is the tag the user gave the logger, such as a collar id.
  if (tag) add(_("tag {tag}", {{"tag", *tag}}));
  // TRANSLATORS: {device} is the drive's device file, such as /dev/sdb1.
  if (record.device) add(_("device {device}", {{"device", *record.device}}));
  if (record.drive_name) add(*record.drive_name);
  if (record.serial) add(_("serial {serial}", {{"serial", *record.serial}}));
  if (record.file_system_uuid) add(_("file system {uuid}", {{"uuid", *record.file_system_uuid}}));
  return escape_controls(line, Breaks::escaped) + "\n";
}

// The tags kept on this computer, to show beside the loggers. Tags that cannot be read are told on
// stderr and shown as none: the loggers' state is what status is asked for.
std::vector<logger_tags::LoggerTag> shown_tags(std::string_view device_id) {
  auto tags = logger_tags::list_logger_tags(device_id);
  if (tags) return std::move(tags.value());
  std::fflush(stdout);
  write(stderr, std::string(program) + ": " + tags.error() + "\n");
  return {};
}

// The receipts that may be the logger's, asked for as the drive section asks: the model names the
// filter. A logger that tells nothing a receipt keeps gets none, so another logger's write that once had
// its mount point is never taken for its own.
Expected<nlohmann::ordered_json> receipts_of(std::string_view device_id, std::string_view drive_json,
                                             const Model& model) {
  const std::string_view texts[] = {drive_json};
  auto asked = model.call_text("receiptFilter", texts);
  if (!asked) return asked.failure();
  const auto named = nlohmann::json::parse(asked.value(), nullptr, false);
  if (named.is_null()) return receipts::to_json(receipts::ReceiptList{});
  if (!named.is_object()) return fail(_("The configuration model answered in an unknown shape."));
  receipts::ReceiptFilter filter;
  const auto text_of = [&](const char* key) -> std::optional<std::string> {
    const auto found = named.find(key);
    return found != named.end() && found->is_string() ? std::optional(found->get<std::string>())
                                                      : std::nullopt;
  };
  filter.file_system_uuid = text_of("fileSystemUuid");
  filter.serial = text_of("serial");
  auto list = receipts::list_write_receipts(device_id, filter);
  if (!list) return list.failure();
  return receipts::to_json(list.value());
}

// A file time from the drive (seconds since the epoch, as the window's records carry it) in the form
// --json gives every time; a text that is no such time stays as it came.
void to_machine_time(nlohmann::ordered_json& time) {
  if (!time.is_string()) return;
  if (const auto at = read_epoch_seconds(time.get<std::string>())) time = utc_time_text(*at);
}

// The one mounted logger's files and what they tell of its newest write, as JSON for --json; its times
// in UTC, ISO 8601.
Expected<nlohmann::ordered_json> one_logger(std::string_view device_id, const volume::DriveRecord& record,
                                            const Model& model, const volume::VolumeHost& host) {
  auto files = volume::read_device_files(device_id, *record.path, host);
  if (!files) return files.failure();
  const std::string drive_json = volume::to_json(record).dump();
  auto receipts = receipts_of(device_id, drive_json, model);
  if (!receipts) return receipts.failure();
  tell_skipped_receipts(receipts.value()["skipped"].get<std::size_t>());
  const std::string files_json = volume::to_json(files.value()).dump();
  const std::string receipts_json = receipts.value().dump();
  const std::string_view texts[] = {drive_json, files_json, receipts_json};
  auto verdict = model.call_text("driveVerdict", texts);
  if (!verdict) return verdict.failure();
  nlohmann::ordered_json json;
  json["files"] = volume::to_json(files.value());
  json["verdict"] = nlohmann::ordered_json::parse(verdict.value(), nullptr, false);
  if (!json["verdict"].is_object() || !json["verdict"].contains("text") ||
      !json["verdict"]["text"].is_string()) {
    return fail(_("The configuration model answered in an unknown shape."));
  }
  for (const char* name : {"config", "info"}) {
    if (json["files"][name].is_object()) to_machine_time(json["files"][name]["modifiedAt"]);
  }
  if (auto& told = json["verdict"]["verdict"]; told.is_object() && told.contains("infoModifiedAt")) {
    to_machine_time(told["infoModifiedAt"]);
  }
  return json;
}

// What the window's row says of the logger: {"name","state","text"}, from the same rule. A logger not
// mounted is asked with no files; one whose files cannot be read is told with its sentence instead.
Expected<nlohmann::ordered_json> logger_state(std::string_view device_id, const volume::DriveRecord& record,
                                              const Model& model, const volume::VolumeHost& host) {
  std::string files_json = "null";
  if (record.mounted && record.path) {
    auto files = volume::read_device_files(device_id, *record.path, host);
    if (!files) return files.failure();
    files_json = volume::to_json(files.value()).dump();
  }
  const std::string drive_json = volume::to_json(record).dump();
  auto receipts = receipts_of(device_id, drive_json, model);
  if (!receipts) return receipts.failure();
  const std::string receipts_json = receipts.value().dump();
  const std::string_view texts[] = {drive_json, files_json, receipts_json};
  auto told = model.call_text("loggerStatus", texts);
  if (!told) return told.failure();
  auto json = nlohmann::ordered_json::parse(told.value(), nullptr, false);
  if (!json.is_object() || !json.contains("text") || !json["text"].is_string() || !json.contains("state") ||
      !json["state"].is_object()) {
    return fail(_("The configuration model answered in an unknown shape."));
  }
  return json;
}

// A time of --json's form for a person: local, with the offset.
std::string shown_time(const nlohmann::ordered_json& time) {
  const std::string text = time.get<std::string>();
  const auto at = read_utc_time(text);
  return at ? local_time_text(*at) : text;
}

std::string files_text(const nlohmann::ordered_json& logger) {
  std::string text;
  for (const auto& [key, name] : {std::pair{"config", "CONFIG.TXT"}, std::pair{"info", "INFO.TXT"}}) {
    const auto& file = logger["files"][key];
    if (file.is_null()) {
      text += '\n';
      // TRANSLATORS: {name} is CONFIG.TXT or INFO.TXT, which the logger's drive does not hold.
      text += _("{name}: none", {{"name", name}});
      text += '\n';
    } else {
      text += '\n';
      // TRANSLATORS: heads the file's text; {name} is CONFIG.TXT or INFO.TXT, {time} when it was changed.
      text += _("{name} (modified {time}):", {{"name", name}, {"time", shown_time(file["modifiedAt"])}});
      text += '\n';
      text += file["text"].get<std::string>();
      if (!text.ends_with('\n')) text += "\n";
    }
  }
  text += '\n';
  text += logger["verdict"]["text"].get<std::string>();
  text += '\n';
  return text;
}

}  // namespace

int run_status(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--json"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("status: " + read.problem);
  if (!read.operands.empty()) return usage_error(_("status takes no operands"));
  const volume::VolumeHost& host = session.host();
  const Device& device = session.device();
  const std::string_view device_id = device.id;
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return failure(drives.error(), invalid);
  std::vector<const volume::DriveRecord*> mounted;
  for (const auto& record : drives.value())
    if (record.mounted && record.path) mounted.push_back(&record);

  std::optional<nlohmann::ordered_json> logger;
  // Each logger's state as its row in the window says it; the one logger's files besides, as the
  // window's section shows them.
  std::vector<nlohmann::ordered_json> states;
  if (!drives->empty()) {
    const Model* model = session.model();
    if (model == nullptr) return failure(session.failure(), trouble);
    for (const auto& record : drives.value()) {
      auto state = logger_state(device_id, record, *model, host);
      if (!state) return failure(or_dash(record.path) + ": " + state.error(), invalid);
      states.push_back(std::move(state.value()));
    }
    if (mounted.size() == 1) {
      auto read_logger = one_logger(device_id, *mounted.front(), *model, host);
      if (!read_logger) return failure(*mounted.front()->path + ": " + read_logger.error(), invalid);
      logger = std::move(read_logger.value());
    }
  }
  const auto tags = drives->empty() ? std::vector<logger_tags::LoggerTag>() : shown_tags(device_id);
  if (read.has("--json")) {
    nlohmann::ordered_json json;
    json["drives"] = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < drives->size(); ++i) {
      const auto& record = drives.value()[i];
      nlohmann::ordered_json entry = volume::to_json(record);
      const auto tag = tag_of(tags, record);
      entry["tag"] = tag ? nlohmann::ordered_json(*tag) : nlohmann::ordered_json();
      entry["name"] = states[i]["name"];
      entry["state"] = states[i]["state"];
      entry["stateText"] = states[i]["text"];
      json["drives"].push_back(std::move(entry));
    }
    json["logger"] = logger ? *logger : nlohmann::ordered_json();
    write(stdout, json.dump(2) + "\n");
    return success;
  }
  if (drives->empty()) {
    // TRANSLATORS: {label} is the logger's drive label (R-7350).
    write(stdout, _("No {label} found.", {{"label", device.label}}) + "\n");
    return success;
  }
  std::string text;
  for (std::size_t i = 0; i < drives->size(); ++i) {
    const auto& record = drives.value()[i];
    text += record_line(record, tag_of(tags, record));
    // The name and a failure's sentence come from the drive and the system: nothing in them may act on
    // the terminal.
    // TRANSLATORS: {name} is the logger's name as the window shows it, {state} what the window's row says
    // of it ("Ready: CONFIG.TXT is the newest write.").
    text += "  " +
            escape_controls(_("{name}: {state}", {{"name", states[i]["name"].get<std::string>()},
                                                  {"state", states[i]["text"].get<std::string>()}}),
                            Breaks::escaped) +
            "\n";
  }
  // The logger's files as they are, but never what would act on the terminal.
  if (logger) text += escape_controls(files_text(*logger), Breaks::kept);
  write(stdout, text);
  return success;
}

int run_mount(std::span<const std::string_view> arguments, Session& session) {
  if (!arguments.empty()) return usage_error(_("mount takes no arguments"));
  const volume::VolumeHost& host = session.host();
  const Device& device = session.device();
  const std::string_view device_id = device.id;
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return failure(drives.error(), invalid);
  std::vector<const volume::DriveRecord*> unmounted;
  for (const auto& record : drives.value())
    if (!record.mounted && record.device) unmounted.push_back(&record);
  // TRANSLATORS: {label} is the logger's drive label (R-7350).
  if (unmounted.empty())
    return failure(_("No {label} is waiting to be mounted.", {{"label", device.label}}), invalid);
  if (unmounted.size() > 1) {
    return failure(
        _("Several {label} are waiting to be mounted; connect one at a time.", {{"label", device.label}}),
        invalid);
  }
  // "MOUNT POINT: mounted", as "ejected" below and the write's "written" and "failed:", are what scripts
  // read, and stay as they are in every language.
  auto mounted = volume::mount_device_drive(device_id, *unmounted.front()->device, host);
  if (!mounted) return failure(mounted.error(), invalid);
  write(stdout, mounted.value() + ": mounted\n");
  return success;
}

int run_eject(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--all"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("eject: " + read.problem);
  if (!read.operands.empty()) return usage_error(_("eject takes no operands"));
  const volume::VolumeHost& host = session.host();
  const Device& device = session.device();
  const std::string_view device_id = device.id;
  if (!read.has("--all")) {
    auto found = volume::find_device_volume(device_id, host);
    if (!found) return failure(found.error(), invalid);
    if (auto ejected = volume::eject_device_volume(device_id, host); !ejected) {
      return failure(ejected.error(), invalid);
    }
    write(stdout, (found->path ? *found->path : std::string(device.label)) + ": ejected\n");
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
