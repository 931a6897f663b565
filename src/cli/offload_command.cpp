// `offload`: the loggers' recordings copied off and verified, as the window's Copy recordings… does.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger_tags/logger_tags.hpp"
#include "offload/offload.hpp"
#include "subcommands.hpp"
#include "support/time_text.hpp"
#include "support/translate.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {
namespace {

struct Chosen {
  offload::LoggerSource source;
  bool identified = true;
};

// The logger's folder by the model's rule (tag, else identity, else its mount and the time).
Expected<Chosen> chosen(const volume::DriveRecord& record, const std::optional<std::string>& tag,
                        const std::string& local_time, const Model& model) {
  const std::string drive = volume::to_json(record).dump();
  const std::string tag_json = tag ? nlohmann::json(*tag).dump() : "null";
  const std::string_view texts[] = {drive, tag_json, local_time};
  auto answered = model.call_text("offloadFolder", texts);
  if (!answered) return answered.failure();
  const auto named = nlohmann::json::parse(answered.value(), nullptr, false);
  if (!named.is_object() || !named["name"].is_string() || !named["identified"].is_boolean()) {
    return fail(_("The configuration model answered in an unknown shape."));
  }
  return Chosen{{*record.path, named["name"].get<std::string>()}, named["identified"].get<bool>()};
}

std::string outcome_text(const offload::FileResult& file) {
  switch (file.outcome) {
    case offload::Outcome::copied:
      return file.cleared ? "copied, verified, cleared" : "copied, verified";
    case offload::Outcome::present:
      return file.cleared ? "already there, verified, cleared" : "already there, verified";
    case offload::Outcome::failed:
      return "failed: " + file.failure;
  }
  return {};
}

}  // namespace

int run_offload(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--all"}, {"--logger", true}, {"--clear-after-verify"}, {"--verbose"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("offload: " + read.problem);
  if (read.operands.size() != 1) return usage_error(_("offload needs one DEST folder"));
  if (read.has("--all") && read.value("--logger"))
    return usage_error(_("offload takes --all or --logger, not both"));
  const std::filesystem::path destination(read.operands.front());
  struct stat status {};
  if (::stat(destination.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return failure("offload: " + escape_controls(destination.string(), Breaks::escaped) + " is not a folder.",
                   trouble);
  }

  const Device& device = session.device();
  const volume::VolumeHost& host = session.host();
  std::vector<volume::DriveRecord> loggers;
  if (const auto wanted = read.value("--logger")) {
    auto logger = logger_at(device, *wanted, host);
    if (!logger) return failure(logger.error(), trouble);
    loggers.push_back(std::move(logger.value()));
  } else {
    auto drives = volume::list_device_drives(device.id, host);
    if (!drives) return failure(drives.error(), trouble);
    for (auto& record : drives.value()) {
      if (record.mounted && record.path) loggers.push_back(std::move(record));
    }
    if (loggers.empty()) return failure("No " + std::string(device.label) + " is mounted.", trouble);
    if (loggers.size() > 1 && !read.has("--all")) {
      return usage_error("offload: " + std::to_string(loggers.size()) +
                         " loggers are mounted; name one with "
                         "--logger MOUNT-POINT, or give --all");
    }
  }

  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  const auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  const std::string local_time = local_time_text(now);
  auto tags = logger_tags::list_logger_tags(device.id);
  if (!tags) write(stderr, std::string(program) + ": " + tags.error() + "\n");
  std::vector<offload::LoggerSource> sources;
  std::vector<bool> identified;
  for (const auto& record : loggers) {
    auto picked = chosen(record, tags ? tag_of(tags.value(), record) : std::nullopt, local_time, *model);
    if (!picked) return failure(picked.error(), trouble);
    sources.push_back(picked->source);
    identified.push_back(picked->identified);
  }

  const offload::Options settings{std::string(device.id), destination, now, read.has("--clear-after-verify"),
                                  4};
  const offload::CancelToken never;
  std::optional<std::string> store_failure;
  const auto reports = offload::copy_loggers(sources, settings, host, nullptr, never, &store_failure);

  bool all_verified = true;
  std::string text;
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const auto& report = reports[i];
    if (read.has("--verbose")) {
      for (const auto& file : report.files) {
        text += escape_controls(file.path, Breaks::escaped) + ": " +
                escape_controls(outcome_text(file), Breaks::escaped) + "\n";
      }
    }
    text += escape_controls(report.source.mount_point, Breaks::escaped) + ": " +
            std::to_string(report.files.size()) + " files, " + std::to_string(report.bytes()) + " bytes, " +
            std::to_string(report.verified()) + " verified, " + std::to_string(report.failed()) +
            " failed, in " + escape_controls(report.folder.string(), Breaks::escaped);
    if (!identified[i]) text += " (named by its mount and the time: the logger tells no identity)";
    text += "\n";
    for (const auto& problem : {report.failure, report.manifest_failure, report.clear_failure}) {
      if (problem)
        text += escape_controls(report.source.mount_point, Breaks::escaped) + ": " +
                escape_controls(*problem, Breaks::escaped) + "\n";
    }
    all_verified = all_verified && report.complete() && !report.manifest_failure && !report.clear_failure;
  }
  write(stdout, text);
  if (store_failure) {
    std::fflush(stdout);
    write(stderr, std::string(program) + ": the copy's report could not be kept: " + *store_failure + "\n");
  }
  return all_verified ? success : invalid;
}

}  // namespace veltrana::cli::detail
