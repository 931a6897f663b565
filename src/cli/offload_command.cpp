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

// The --verbose line of one file; its path and sentence shown escaped.
std::string file_line(const offload::FileResult& file) {
  const std::string path = escape_controls(file.path, Breaks::escaped);
  switch (file.outcome) {
    case offload::Outcome::copied:
      // TRANSLATORS: one file's line of the copy; {path} is the file on the logger.
      return file.cleared ? _("{path}: copied, verified, cleared", {{"path", path}})
                          : _("{path}: copied, verified", {{"path", path}});
    case offload::Outcome::present:
      return file.cleared ? _("{path}: already there, verified, cleared", {{"path", path}})
                          : _("{path}: already there, verified", {{"path", path}});
    case offload::Outcome::failed:
      // TRANSLATORS: {error} is the sentence that tells why the file was not copied.
      return _("{path}: failed: {error}",
               {{"path", path}, {"error", escape_controls(file.failure, Breaks::escaped)}});
  }
  return {};
}

// A logger's line of the copy: its counts, each through the language's plural rule, and its folder.
std::string logger_line(const offload::LoggerReport& report, bool identified) {
  const std::string mount_point = escape_controls(report.source.mount_point, Breaks::escaped);
  const std::string folder = escape_controls(report.folder.string(), Breaks::escaped);
  const std::string files = P_("{count} files", "{count} files", report.files.size());
  const std::string bytes = P_("{count} bytes", "{count} bytes", static_cast<unsigned long>(report.bytes()));
  // TRANSLATORS: how many files of a logger's copy were verified.
  const std::string verified = P_("{count} verified", "{count} verified", report.verified());
  // TRANSLATORS: how many files of a logger's copy failed.
  const std::string failed = P_("{count} failed", "{count} failed", report.failed());
  const std::initializer_list<TextArgument> arguments{
      {"mount_point", mount_point}, {"files", files},   {"bytes", bytes},
      {"verified", verified},       {"failed", failed}, {"folder", folder}};
  if (identified) {
    // TRANSLATORS: a logger's line of the copy ("/media/R-7350: 3 files, 1200 bytes, 3 verified, 0 failed,
    // in /data/elk-14/2027-01-02"); {folder} is where its recordings were copied to.
    return _("{mount_point}: {files}, {bytes}, {verified}, {failed}, in {folder}", arguments);
  }
  return _(
      "{mount_point}: {files}, {bytes}, {verified}, {failed}, in {folder} (named by its mount and the time: "
      "the logger tells no identity)",
      arguments);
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
    // TRANSLATORS: {path} is the DEST folder given.
    return failure(_("offload: {path} is not a folder.",
                     {{"path", escape_controls(destination.string(), Breaks::escaped)}}),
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
    // TRANSLATORS: {label} is the logger's drive label (R-7350).
    if (loggers.empty()) return failure(_("No {label} is mounted.", {{"label", device.label}}), trouble);
    if (loggers.size() > 1 && !read.has("--all")) {
      // Said only of two or more loggers, so English has one form.
      return usage_error(
          P_("offload: {count} loggers are mounted; name one with --logger MOUNT-POINT, or give --all",
             "offload: {count} loggers are mounted; name one with --logger MOUNT-POINT, or give --all",
             loggers.size()));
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
      for (const auto& file : report.files) text += file_line(file) + "\n";
    }
    text += logger_line(report, identified[i]) + "\n";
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
    // TRANSLATORS: {error} is why the report of the copy could not be kept for the window.
    write(stderr, std::string(program) + ": " +
                      _("the copy's report could not be kept: {error}", {{"error", *store_failure}}) + "\n");
  }
  return all_verified ? success : invalid;
}

}  // namespace veltrana::cli::detail
