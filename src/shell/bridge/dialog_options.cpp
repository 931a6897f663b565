#include "shell/dialog_options.hpp"

#include "support/ascii.hpp"

namespace veltrana::shell {
namespace {

Failure invalid_options(std::string_view reason) {
  return fail("invalid args `options` for command `" + std::string(open_dialog_command) +
              "`: " + std::string(reason));
}

Expected<FileFilter> read_filter(const nlohmann::json& value) {
  if (!value.is_object()) return invalid_options("a filter is not an object");
  FileFilter filter;
  if (const auto name = value.find("name"); name != value.end()) {
    if (!name->is_string()) return invalid_options("a filter's name is not a string");
    filter.name = name->get<std::string>();
  }
  const auto extensions = value.find("extensions");
  if (extensions == value.end() || !extensions->is_array()) {
    return invalid_options("a filter's extensions are not a list");
  }
  for (const nlohmann::json& extension : *extensions) {
    if (!extension.is_string()) return invalid_options("an extension is not a string");
    const std::string text = extension.get<std::string>();
    if (text.empty() || (text != "*" && text.find_first_of("*?[]\\/") != std::string::npos)) {
      return invalid_options("\"" + text + "\" is not a file name extension");
    }
    filter.patterns.push_back(extension_pattern(text));
  }
  return filter;
}

}  // namespace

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
  const auto* record = std::get_if<nlohmann::json>(&payload);
  if (record == nullptr) return invalid_options("the IPC call used a bytes payload");
  if (!record->is_object()) return invalid_options("the argument record is not an object");
  OpenDialogOptions options;
  const auto given = record->find("options");
  if (given == record->end() || given->is_null()) return options;
  if (!given->is_object()) return invalid_options("not an object");

  if (const auto multiple = given->find("multiple"); multiple != given->end() && !multiple->is_null()) {
    if (!multiple->is_boolean()) return invalid_options("`multiple` is not true or false");
    options.multiple = multiple->get<bool>();
  }
  if (const auto filters = given->find("filters"); filters != given->end() && !filters->is_null()) {
    if (!filters->is_array()) return invalid_options("`filters` is not a list");
    for (const nlohmann::json& value : *filters) {
      Expected<FileFilter> filter = read_filter(value);
      if (!filter) return filter.failure();
      options.filters.push_back(std::move(filter).value());
    }
  }
  if (const auto folder = given->find("defaultPath"); folder != given->end() && !folder->is_null()) {
    if (!folder->is_string()) return invalid_options("`defaultPath` is not a string");
    std::string path = folder->get<std::string>();
    if (path.starts_with('/')) options.start_folder = std::move(path);
  }
  return options;
}

}  // namespace veltrana::shell
