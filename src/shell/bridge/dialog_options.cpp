/*
 * Turns the page's arguments for an open or a save dialog into checked options, or into a failure
 * whose text names the command and what was wrong. Both parsers take the same path: they find the
 * `options` record, then read its keys through shared helpers, and the first bad value ends the
 * parse. Without a record the default options are returned. Keys that are not looked up are
 * ignored, so a misspelt one raises no error.
 */
#include "shell/dialog_options.hpp"

#include <map>
#include <optional>
#include <utility>
#include <variant>

#include "support/ascii.hpp"

namespace veltrana::shell {
namespace {

Failure invalid_options(std::string_view command, std::string_view reason) {
  return fail("invalid args `options` for command `" + std::string(command) + "`: " + std::string(reason));
}

// The "options" record of either dialog, or null when the page sent none.
Expected<const nlohmann::json*> options_record(std::string_view command, const CommandPayload& payload) {
  const auto* record = std::get_if<nlohmann::json>(&payload);
  if (record == nullptr) return invalid_options(command, "the IPC call used a bytes payload");
  if (!record->is_object()) return invalid_options(command, "the argument record is not an object");
  const auto given = record->find("options");
  if (given == record->end() || given->is_null()) return static_cast<const nlohmann::json*>(nullptr);
  if (!given->is_object()) return invalid_options(command, "not an object");
  // The pointer leads into the caller's payload, which must outlive every use of it; nothing is
  // copied here.
  return &*given;
}

// A key that may be missing or null; any other value must be a string.
Expected<std::optional<std::string>> optional_string(std::string_view command, const nlohmann::json& options,
                                                     std::string_view key) {
  const auto value = options.find(key);
  if (value == options.end() || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) {
    // Appended rather than concatenated: GCC 12 at -O2 warns wrongly about "`" + std::string(key).
    std::string reason(1, '`');
    reason.append(key).append("` is not a string");
    return invalid_options(command, reason);
  }
  return std::optional<std::string>(value->get<std::string>());
}

// A filter may leave out its name but not its extensions. A null name is refused, unlike a null
// key of the options record, because only a missing one is skipped here.
Expected<FileFilter> read_filter(std::string_view command, const nlohmann::json& value) {
  if (!value.is_object()) return invalid_options(command, "a filter is not an object");
  FileFilter filter;
  if (const auto name = value.find("name"); name != value.end()) {
    if (!name->is_string()) return invalid_options(command, "a filter's name is not a string");
    filter.name = name->get<std::string>();
  }
  const auto extensions = value.find("extensions");
  if (extensions == value.end() || !extensions->is_array()) {
    return invalid_options(command, "a filter's extensions are not a list");
  }
  for (const nlohmann::json& extension : *extensions) {
    if (!extension.is_string()) return invalid_options(command, "an extension is not a string");
    const std::string text = extension.get<std::string>();
    // The text becomes part of a glob pattern, so wildcard characters, brackets and path
    // separators are refused; only a lone "*" may stand for everything. A dot is allowed: "tar.gz"
    // passes.
    if (text.empty() || (text != "*" && text.find_first_of("*?[]\\/") != std::string::npos)) {
      return invalid_options(command, "\"" + text + "\" is not a file name extension");
    }
    filter.patterns.push_back(extension_pattern(text));
  }
  return filter;
}

// No filters, or null, gives an empty list. One bad filter fails the whole list, so a dialog never
// opens with part of what the page asked for.
Expected<std::vector<FileFilter>> read_filters(std::string_view command, const nlohmann::json& options) {
  std::vector<FileFilter> read;
  const auto filters = options.find("filters");
  if (filters == options.end() || filters->is_null()) return read;
  if (!filters->is_array()) return invalid_options(command, "`filters` is not a list");
  for (const nlohmann::json& value : *filters) {
    Expected<FileFilter> filter = read_filter(command, value);
    if (!filter) return filter.failure();
    read.push_back(std::move(filter).value());
  }
  return read;
}

}  // namespace

// Builds a glob that matches either case by giving each ASCII letter a bracket pair: "mp3" becomes
// "*.[mM][pP]3". Other characters are copied as they are, so the caller must already have refused
// those with a meaning in a glob, as read_filter does.
std::string extension_pattern(std::string_view extension) {
  if (extension == "*") return "*";
  std::string pattern = "*.";
  for (char c : extension) {
    if (is_ascii_letter(c)) {
      pattern += '[';
      pattern += ascii_lower(c);
      pattern += ascii_upper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

Expected<OpenDialogOptions> parse_open_dialog_options(const CommandPayload& payload) {
  constexpr std::string_view command = open_dialog_command;
  const auto given = options_record(command, payload);
  if (!given) return given.failure();
  OpenDialogOptions options;
  if (given.value() == nullptr) return options;
  const nlohmann::json& record = *given.value();

  if (const auto multiple = record.find("multiple"); multiple != record.end() && !multiple->is_null()) {
    if (!multiple->is_boolean()) return invalid_options(command, "`multiple` is not true or false");
    options.multiple = multiple->get<bool>();
  }
  if (const auto directory = record.find("directory"); directory != record.end() && !directory->is_null()) {
    if (!directory->is_boolean()) return invalid_options(command, "`directory` is not true or false");
    options.folder = directory->get<bool>();
  }
  auto filters = read_filters(command, record);
  if (!filters) return filters.failure();
  options.filters = std::move(filters).value();
  const auto folder = optional_string(command, record, "defaultPath");
  if (!folder) return folder.failure();
  // Only an absolute path sets the start folder. A relative one is dropped without an error, and
  // the option keeps its default.
  if (folder.value() && folder.value()->starts_with('/')) options.start_folder = *folder.value();
  return options;
}

Expected<SaveDialogOptions> parse_save_dialog_options(const CommandPayload& payload) {
  constexpr std::string_view command = save_dialog_command;
  const auto given = options_record(command, payload);
  if (!given) return given.failure();
  SaveDialogOptions options;
  if (given.value() == nullptr) return options;
  const nlohmann::json& record = *given.value();

  auto filters = read_filters(command, record);
  if (!filters) return filters.failure();
  options.filters = std::move(filters).value();
  const auto title = optional_string(command, record, "title");
  if (!title) return title.failure();
  options.title = title.value().value_or("");
  const auto path = optional_string(command, record, "defaultPath");
  if (!path) return path.failure();
  const std::string default_path = path.value().value_or("");
  // The default path is split at its last slash: "/data/logs/a.txt" gives the folder "/data/logs"
  // and the name "a.txt", while a path ending in a slash gives an empty name.
  const auto slash = default_path.rfind('/');
  if (slash == std::string::npos) {
    options.file_name = default_path;
  } else {
    options.file_name = default_path.substr(slash + 1);
    // For "/a.txt" the slash is at 0, and one character is kept so that the folder is "/" and not
    // empty. A relative path such as "logs/a.txt" sets no folder, but its name "a.txt" is still
    // used.
    if (default_path.starts_with('/')) options.start_folder = default_path.substr(0, slash == 0 ? 1 : slash);
  }
  return options;
}

}  // namespace veltrana::shell
