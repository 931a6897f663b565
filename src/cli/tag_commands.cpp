// `tag` and `tags`: the user's tags of loggers, kept on this computer by each logger's identity, as the
// window keeps them.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger_tags/logger_tags.hpp"
#include "subcommands.hpp"
#include "support/translate.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {
namespace {

namespace fs = std::filesystem;

// A mount point as the user may type it ("/media/R-7350/", "../R-7350") and as the host lists it.
fs::path comparable(const fs::path& path) {
  // The error_code overload keeps a failed lookup of the current directory from throwing; the path
  // then goes on as typed.
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error) absolute = path;
  // Done on the text alone, so symbolic links are not resolved. From /media/a, "../R-7350/"
  // becomes /media/a/../R-7350/ and then /media/R-7350/.
  absolute = absolute.lexically_normal();
  // A trailing slash leaves an empty last component, which would make /media/R-7350/ differ from
  // /media/R-7350; taking the parent path drops it.
  return absolute.has_filename() || absolute == absolute.root_path() ? absolute : absolute.parent_path();
}

}  // namespace

Expected<volume::DriveRecord> logger_at(const Device& device, std::string_view mount_point,
                                        const volume::VolumeHost& host) {
  auto drives = volume::list_device_drives(device.id, host);
  if (!drives) return drives.failure();
  const fs::path wanted = comparable(fs::path(mount_point));
  for (const auto& record : drives.value()) {
    // Only a record that is mounted and has a path can match, so callers may dereference `path` of
    // the answer without checking it again.
    if (record.mounted && record.path && comparable(fs::path(*record.path)) == wanted) return record;
  }
  // TRANSLATORS: {label} is the logger's drive label (R-7350); {path} the mount point given.
  return fail(_("No {label} is mounted at {path}.",
                {{"label", device.label}, {"path", escape_controls(mount_point, Breaks::escaped)}}));
}

std::optional<std::string> tag_of(const std::vector<logger_tags::LoggerTag>& tags,
                                  const volume::DriveRecord& record) {
  // The same pair, file system UUID and serial, that run_tag builds its key from; the mount point
  // plays no part, so a tag is found wherever the logger is mounted.
  const auto* entry = logger_tags::entry_of(tags, {record.file_system_uuid, record.serial});
  return entry ? std::optional(entry->tag) : std::nullopt;
}

// A mount point alone prints the tag, a second operand sets it and --clear removes it. Misuse
// answers `trouble`; a logger that is not found, has no tag or cannot be tagged answers `invalid`.
int run_tag(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--clear"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("tag: " + read.problem);
  if (read.operands.empty()) return usage_error(_("tag needs the MOUNT-POINT of a logger"));
  // An unquoted tag such as blue van arrives as two operands, three with the mount point, and is
  // refused instead of being cut to its first word.
  if (read.operands.size() > 2) {
    return usage_error(_("tag takes a MOUNT-POINT and one TAG; put a tag with spaces in quotes"));
  }
  const bool clear = read.has("--clear");
  if (clear && read.operands.size() == 2) return usage_error(_("tag takes a TAG or --clear, not both"));

  const std::string_view mount_point = read.operands.front();
  auto logger = logger_at(session.device(), mount_point, session.host());
  if (!logger) return failure(logger.error(), invalid);
  const std::string shown = escape_controls(*logger->path, Breaks::escaped);
  const logger_tags::LoggerKey key{logger->file_system_uuid, logger->serial};

  if (!clear && read.operands.size() == 1) {
    auto tag = logger_tags::logger_tag(session.device().id, key);
    if (!tag) return failure(tag.error(), invalid);
    // A failed lookup and a logger without a tag both end in `invalid`, told apart by the sentence
    // on stderr; stdout carries nothing but a tag.
    if (!tag.value()) return failure(_("The logger at {path} has no tag.", {{"path", shown}}), invalid);
    write(stdout, escape_controls(*tag.value(), Breaks::escaped) + "\n");
    return success;
  }
  // Without --clear there are exactly two operands here, since the single-operand case has
  // returned, so operands[1] exists. Clearing is passed on as an empty tag.
  auto stored =
      logger_tags::set_logger_tag(session.device().id, key, clear ? std::string_view() : read.operands[1]);
  if (!stored) return failure(shown + ": " + stored.error(), invalid);
  // TRANSLATORS: {path} is the logger's mount point; {tag} the tag it now has.
  write(stdout,
        (stored.value() ? _("{path}: tagged {tag}",
                            {{"path", shown}, {"tag", escape_controls(stored.value()->tag, Breaks::escaped)}})
                        : _("{path}: no tag", {{"path", shown}})) +
            "\n");
  return success;
}

int run_tags(std::span<const std::string_view> arguments, Session& session) {
  const Arguments read = read_arguments(arguments, {});
  if (!read.problem.empty()) return usage_error("tags: " + read.problem);
  if (!read.operands.empty()) return usage_error(_("tags takes no operands"));
  auto tags = logger_tags::list_logger_tags(session.device().id);
  if (!tags) return failure(tags.error(), invalid);
  // An absent identifier still fills its column, so each line keeps three tab-separated fields;
  // tabs and newlines inside a value are escaped and cannot split one.
  const auto or_dash = [](const std::optional<std::string>& value) {
    return value ? escape_controls(*value, Breaks::escaped) : std::string("-");
  };
  std::string text;
  for (const auto& entry : tags.value()) {
    text += escape_controls(entry.tag, Breaks::escaped) + "\t" + or_dash(entry.file_system_uuid) + "\t" +
            or_dash(entry.serial) + "\n";
  }
  // With no tags the text is empty, and the run still succeeds.
  write(stdout, text);
  return success;
}

}  // namespace veltrana::cli::detail
