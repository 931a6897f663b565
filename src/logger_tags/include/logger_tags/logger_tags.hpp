#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

// The tags the user gives loggers on this computer (a collar, animal or site id: "Collar 17", "Fox F3"),
// never written to a logger. They are kept per device in
// "<home>/Library/Application Support/VeltranaConfig/tags/<deviceId>.json", a JSON list of entries, each
// found again by the logger's identity wherever the logger is mounted next.
namespace veltrana::logger_tags {

// What tells a logger apart, as its drive record says it; an empty text counts as not known.
struct LoggerKey {
  std::optional<std::string> file_system_uuid;
  std::optional<std::string> serial;
};

// One stored tag and the identity it was given to.
struct LoggerTag {
  std::optional<std::string> file_system_uuid;
  std::optional<std::string> serial;
  std::string tag;

  friend bool operator==(const LoggerTag&, const LoggerTag&) = default;
};

// A tag has at most this many code points.
inline constexpr std::size_t longest_tag = 64;

// {"fileSystemUuid": text | null, "serial": text | null, "tag": text}, in that order.
nlohmann::ordered_json to_json(const LoggerTag& entry);
nlohmann::ordered_json to_json(const std::vector<LoggerTag>& entries);

// The tag as it is kept: trimmed of white space at both ends; empty means no tag. Refused with a
// sentence when it is not UTF-8, holds a control character, or is longer than longest_tag.
Expected<std::string> checked_tag(std::string_view tag);

// The entry that is the logger `key` names, by the rule the receipts go by (receipts::ReceiptFilter):
// by its file system UUID when known, else by its serial; a key with neither names none.
const LoggerTag* entry_of(const std::vector<LoggerTag>& entries, const LoggerKey& key);

// Every stored tag, in the order they were first given; none before the first. A store file that cannot
// be read as a whole is a failure that names it, never an empty list: one set after it would lose it.
Expected<std::vector<LoggerTag>> list_logger_tags(std::string_view device_id);

// The tag of the logger `key` names, none where it has none.
Expected<std::optional<std::string>> logger_tag(std::string_view device_id, const LoggerKey& key);

// Gives the logger `key` names the tag (checked_tag), or with an empty one takes its tag away, and
// answers the stored entry, none when removed. The file is replaced in one step under a lock that other
// programs' sets wait for (the window and command lines sharing one HOME). A logger with neither a file
// system UUID nor a serial cannot be found again and is refused, as is a tag checked_tag refuses; a store
// file that cannot be read is left as it is, and the set refused.
Expected<std::optional<LoggerTag>> set_logger_tag(std::string_view device_id, const LoggerKey& key,
                                                  std::string_view tag);

// The device's tag file, "<home>/.../VeltranaConfig/tags/<deviceId>.json"; the folder is created with
// every missing parent.
Expected<std::string> logger_tags_file(std::string_view device_id);

}  // namespace veltrana::logger_tags
