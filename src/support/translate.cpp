#include "support/translate.hpp"

#include <glib.h>
#include <libintl.h>

#include <clocale>
#include <cstring>
#include <optional>
#include <string>

#include "support/ascii.hpp"

namespace veltrana {

const char* _(const char* english) { return ::dgettext(text_domain, english); }

std::string _(const char* english, std::initializer_list<TextArgument> arguments) {
  return fill_in(_(english), std::span(arguments.begin(), arguments.size()));
}

std::string P_(const char* singular, const char* plural, unsigned long count,
               std::initializer_list<TextArgument> arguments) {
  const std::string counted = std::to_string(count);
  std::vector<TextArgument> all{{"count", counted}};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return fill_in(::dngettext(text_domain, singular, plural, count), all);
}

std::string fill_in(std::string_view pattern, std::span<const TextArgument> arguments) {
  std::string text;
  text.reserve(pattern.size());
  std::size_t at = 0;
  while (at < pattern.size()) {
    const std::size_t open = pattern.find('{', at);
    const std::size_t close = open == std::string_view::npos ? open : pattern.find('}', open);
    if (close == std::string_view::npos) break;
    text += pattern.substr(at, open - at);
    const std::string_view name = pattern.substr(open + 1, close - open - 1);
    const TextArgument* found = nullptr;
    for (const auto& argument : arguments)
      if (argument.name == name) found = &argument;
    if (found != nullptr) {
      text += found->value;
      at = close + 1;
    } else {
      // Not one of ours: keep the brace and look for a name again just after it.
      text += '{';
      at = open + 1;
    }
  }
  text += pattern.substr(at);
  return text;
}

void use_translations(const std::filesystem::path& folder) {
  // The messages' language and the characters' encoding alone: numbers, times and sort orders stay the
  // C library's own, so that what the command line writes for scripts (sizes, times, CSV) is the same in
  // every locale, and a run loads two of the locale's parts, not twelve. The window's GTK takes the rest
  // of the user's locale itself; the page formats numbers and dates in the language through Intl.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  ::bindtextdomain(text_domain, folder.c_str());
  ::bind_textdomain_codeset(text_domain, "UTF-8");
  ::textdomain(text_domain);
}

namespace {

bool all_of_class(std::string_view text, bool (*in_class)(char)) {
  for (const char c : text)
    if (!in_class(c)) return false;
  return !text.empty();
}

bool is_letter(char c) { return is_ascii_letter(c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// `language[_TERRITORY][.codeset][@modifier]` as its tag; a name of another shape has none.
std::optional<std::string> tag_of(std::string_view name) {
  if (name == "C" || name == "POSIX" || name.starts_with("C.")) return "en";
  std::string_view modifier;
  if (const auto at = name.find('@'); at != std::string_view::npos) {
    modifier = name.substr(at + 1);
    name = name.substr(0, at);
  }
  if (const auto dot = name.find('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  std::string_view territory;
  if (const auto underscore = name.find('_'); underscore != std::string_view::npos) {
    territory = name.substr(underscore + 1);
    name = name.substr(0, underscore);
  }
  if (name.size() < 2 || name.size() > 3 || !all_of_class(name, is_letter)) return std::nullopt;
  const bool region = (territory.size() == 2 && all_of_class(territory, is_letter)) ||
                      (territory.size() == 3 && all_of_class(territory, is_digit));
  if (!territory.empty() && !region) return std::nullopt;
  std::string tag;
  for (const char c : name) tag += ascii_lower(c);
  // The modifiers that name a script are a subtag of the tag; the others (`@euro`) say nothing of the
  // language.
  if (modifier == "latin") tag += "-Latn";
  if (modifier == "cyrillic") tag += "-Cyrl";
  if (!territory.empty()) {
    tag += '-';
    for (const char c : territory) tag += ascii_upper(c);
  }
  if (modifier == "valencia") tag += "-valencia";
  return tag;
}

}  // namespace

std::vector<std::string> language_tags_of(std::span<const std::string_view> locale_names) {
  std::vector<std::string> tags;
  const auto add = [&tags](const std::string& tag) {
    for (const auto& earlier : tags)
      if (earlier == tag) return;
    tags.push_back(tag);
  };
  for (const auto name : locale_names)
    if (const auto tag = tag_of(name)) add(*tag);
  // English is the source every catalogue falls back to, so it is always the last choice.
  add("en");
  return tags;
}

std::vector<std::string> language_tags() {
  const char* messages = std::setlocale(LC_MESSAGES, nullptr);
  if (messages == nullptr || std::strcmp(messages, "C") == 0 || std::strcmp(messages, "POSIX") == 0)
    return {"en"};
  std::vector<std::string_view> names;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) names.emplace_back(*name);
  return language_tags_of(names);
}

}  // namespace veltrana
