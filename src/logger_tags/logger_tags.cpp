#include "logger_tags/logger_tags.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "support/app_folders.hpp"
#include "support/file_io.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana::logger_tags {
namespace {

using nlohmann::ordered_json;

// A dozen loggers' tags take a few kilobytes; a file far past that is not one this program wrote.
constexpr std::size_t largest_file = 1024 * 1024;

constexpr const char* no_identity =
    N_("This logger tells neither its serial nor its file system UUID, so a tag could not find it again.");

std::string file_name(std::string_view device_id) { return std::string(device_id) + ".json"; }

bool known(const std::optional<std::string>& value) { return value && !value->empty(); }

using TagFolder = DeviceStoreFolder;

Expected<TagFolder> open_tag_folder(std::string_view device_id) {
  return open_device_store_folder(
      device_id, "tags",
      N_("The logger tag folder {path} is not a folder. Move that file away, then try again."));
}

std::string shown_path(const TagFolder& folder, const std::string& name) {
  return utf8_lossy(folder.path + "/" + name);
}

// Opened without following a link and without waiting on a FIFO; only a plain file is read. None when
// there is no file yet.
Expected<std::optional<UniqueFd>> open_existing(const TagFolder& folder, const std::string& name, int flags) {
  UniqueFd fd(retry_on_eintr([&] {
    return ::openat(folder.fd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  }));
  if (!fd) {
    if (errno == ENOENT && (flags & O_CREAT) == 0) return std::optional<UniqueFd>();
    if (errno == ELOOP) {
      return fail(_("The logger tags file {path} is a symbolic link. Remove it, then try again.",
                    {{"path", shown_path(folder, name)}}));
    }
    // TRANSLATORS: {error} is the system's reason, such as "Permission denied (os error 13)".
    return fail(_("The logger tags file {path} cannot be opened: {error}",
                  {{"path", shown_path(folder, name)}, {"error", last_system_error_text()}}));
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(last_system_error_text());
  if (!S_ISREG(status.st_mode)) {
    return fail(_("The logger tags file {path} is not a plain file. Move it away, then try again.",
                  {{"path", shown_path(folder, name)}}));
  }
  return std::optional<UniqueFd>(std::move(fd));
}

std::optional<std::string> optional_text(const ordered_json& value) {
  if (value.is_string()) return value.get<std::string>();
  return std::nullopt;
}

// An entry as set_logger_tag writes it: both identity keys, text or null, at least one of them known,
// and a tag that checked_tag keeps as it is.
std::optional<LoggerTag> entry_from(const ordered_json& value) {
  if (!value.is_object() || value.size() != 3) return std::nullopt;
  for (const char* key : {"fileSystemUuid", "serial"}) {
    if (!value.contains(key) || !(value[key].is_string() || value[key].is_null())) return std::nullopt;
  }
  if (!value.contains("tag") || !value["tag"].is_string()) return std::nullopt;
  LoggerTag entry{optional_text(value["fileSystemUuid"]), optional_text(value["serial"]),
                  value["tag"].get<std::string>()};
  if (!known(entry.file_system_uuid) && !known(entry.serial)) return std::nullopt;
  const auto tag = checked_tag(entry.tag);
  if (!tag || tag.value() != entry.tag || entry.tag.empty()) return std::nullopt;
  return entry;
}

Expected<std::vector<LoggerTag>> read_entries(const TagFolder& folder, const std::string& name) {
  auto fd = open_existing(folder, name, O_RDONLY);
  if (!fd) return fd.failure();
  if (!fd.value()) return std::vector<LoggerTag>{};
  auto bytes = read_up_to(fd.value()->get(), largest_file + 1);
  if (!bytes) {
    return fail(_("The logger tags file {path} cannot be read: {error}",
                  {{"path", shown_path(folder, name)}, {"error", bytes.error()}}));
  }
  if (bytes->size() > largest_file) {
    return fail(
        _("The logger tags file {path} is larger than 1 MiB, more than a list of tags holds. Move it "
          "away, then try again.",
          {{"path", shown_path(folder, name)}}));
  }
  const ordered_json parsed = ordered_json::parse(bytes.value(), nullptr, false);
  std::vector<LoggerTag> entries;
  bool whole = !parsed.is_discarded() && parsed.is_array();
  for (std::size_t i = 0; whole && i < parsed.size(); ++i) {
    auto entry = entry_from(parsed[i]);
    if (!entry)
      whole = false;
    else
      entries.push_back(std::move(*entry));
  }
  // Listing only the entries that can be read would let the next set write the rest away.
  if (!whole) {
    return fail(
        _("The logger tags file {path} cannot be read as a list of tags. Repair it or move it away, "
          "then try again; until then no tag can be shown or changed.",
          {{"path", shown_path(folder, name)}}));
  }
  return entries;
}

// Every set holds a lock on "<deviceId>.json.lock" beside the file, so that two programs' sets never
// read the same list and the second write away the first's tag. The file itself cannot carry the lock:
// each set replaces it.
Expected<UniqueFd> lock_tags(const TagFolder& folder, const std::string& name) {
  auto lock = open_existing(folder, name + ".lock", O_RDWR | O_CREAT);
  if (!lock) return lock.failure();
  UniqueFd fd = std::move(*lock.value());
  if (retry_on_eintr([&] { return ::flock(fd.get(), LOCK_EX); }) != 0) return fail(last_system_error_text());
  return fd;
}

}  // namespace

ordered_json to_json(const LoggerTag& entry) {
  ordered_json json = ordered_json::object();
  json["fileSystemUuid"] = entry.file_system_uuid ? ordered_json(*entry.file_system_uuid) : ordered_json();
  json["serial"] = entry.serial ? ordered_json(*entry.serial) : ordered_json();
  json["tag"] = entry.tag;
  return json;
}

ordered_json to_json(const std::vector<LoggerTag>& entries) {
  ordered_json json = ordered_json::array();
  for (const auto& entry : entries) json.push_back(to_json(entry));
  return json;
}

Expected<std::string> checked_tag(std::string_view tag) {
  if (!is_valid_utf8(tag)) return fail(_("A tag must be UTF-8 text."));
  const std::string_view trimmed = trim_unicode_white_space(tag);
  std::size_t characters = 0;
  for (std::string_view rest = trimmed; !rest.empty(); ++characters) {
    const auto decoded = decode_utf8(rest);
    if (!decoded) return fail(_("A tag must be UTF-8 text."));
    const char32_t c = decoded->code_point;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0)) {
      return fail(
          _("A tag is one line of text: it cannot hold a line break, a tab or another control character."));
    }
    rest.remove_prefix(decoded->length);
  }
  if (characters > longest_tag) {
    // TRANSLATORS: {limit} is the most characters a tag may have (64); {count} is how many this one has,
    // always more than {limit}.
    return fail(P_("A tag may have at most {limit} characters; this one has {count}.",
                   "A tag may have at most {limit} characters; this one has {count}.", characters,
                   {{"limit", std::to_string(longest_tag)}}));
  }
  return std::string(trimmed);
}

const LoggerTag* entry_of(const std::vector<LoggerTag>& entries, const LoggerKey& key) {
  for (const auto& entry : entries) {
    if (known(key.file_system_uuid)) {
      if (entry.file_system_uuid == key.file_system_uuid) return &entry;
    } else if (known(key.serial)) {
      if (entry.serial == key.serial) return &entry;
    }
  }
  return nullptr;
}

Expected<std::string> logger_tags_file(std::string_view device_id) {
  auto folder = open_tag_folder(device_id);
  if (!folder) return folder.failure();
  return folder->path + "/" + file_name(device_id);
}

Expected<std::vector<LoggerTag>> list_logger_tags(std::string_view device_id) {
  auto folder = open_tag_folder(device_id);
  if (!folder) return folder.failure();
  return read_entries(folder.value(), file_name(device_id));
}

Expected<std::optional<std::string>> logger_tag(std::string_view device_id, const LoggerKey& key) {
  if (!known(key.file_system_uuid) && !known(key.serial)) return std::optional<std::string>();
  auto entries = list_logger_tags(device_id);
  if (!entries) return entries.failure();
  const LoggerTag* entry = entry_of(entries.value(), key);
  return entry ? std::optional(entry->tag) : std::nullopt;
}

Expected<std::optional<LoggerTag>> set_logger_tag(std::string_view device_id, const LoggerKey& key,
                                                  std::string_view tag) {
  if (!known(key.file_system_uuid) && !known(key.serial)) return fail(_(no_identity));
  auto checked = checked_tag(tag);
  if (!checked) return checked.failure();
  auto folder = open_tag_folder(device_id);
  if (!folder) return folder.failure();
  const std::string name = file_name(device_id);
  // Held until the file is replaced: the list read below is the one the replacement changes.
  auto lock = lock_tags(folder.value(), name);
  if (!lock) return lock.failure();
  auto entries = read_entries(folder.value(), name);
  if (!entries) return entries.failure();

  const LoggerTag* found = entry_of(entries.value(), key);
  std::optional<LoggerTag> stored;
  if (checked->empty()) {
    if (found == nullptr) return stored;  // no tag to take away: the file stays as it is
    entries->erase(entries->begin() + (found - entries->data()));
  } else {
    // The identity as the logger tells it now; what it told before and does not now (a serial the disk
    // service gave once) stays, so that the entry is found by either again.
    const auto now_or_before =
        [&](const std::optional<std::string>& now,
            std::optional<std::string> LoggerTag::*field) -> std::optional<std::string> {
      if (known(now)) return now;
      return found != nullptr ? (*found).*field : std::nullopt;
    };
    stored = LoggerTag{now_or_before(key.file_system_uuid, &LoggerTag::file_system_uuid),
                       now_or_before(key.serial, &LoggerTag::serial), checked.value()};
    if (found != nullptr) {
      entries->at(static_cast<std::size_t>(found - entries->data())) = *stored;
    } else {
      entries->push_back(*stored);
    }
  }
  if (auto replaced = replace_file(folder->fd.get(), name, to_json(entries.value()).dump(2) + "\n");
      !replaced) {
    return replaced.failure();
  }
  return stored;
}

}  // namespace veltrana::logger_tags
