#pragma once

// The program's texts in the user's language: every sentence a user reads is its English source,
// looked up in the gettext catalogue of the domain the page shares (po/). A sentence that carries a
// value names it in braces, `{path}`, and the value is put in after the lookup, so that a translator
// moves it where the language wants it and no sentence is ever joined from pieces.

#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Marks a text for the catalogue where it is only stored (a table's row) and translated where it is
// shown, with `_(text)`. A macro: xgettext finds it by name, and the row stays a constant expression.
#define N_(text) text

namespace veltrana {

inline constexpr const char* text_domain = "veltrana-config";

// One `{name}` of a sentence and the value it stands for.
struct TextArgument {
  std::string_view name;
  std::string_view value;
};

// The sentence in the user's language, or the English given where the catalogue has none.
const char* _(const char* english);
// The same with its `{name}`s filled in.
std::string _(const char* english, std::initializer_list<TextArgument> arguments);
// The form the language's plural rule picks for `count` (English: one, other), its `{count}` and the
// other `{name}`s filled in.
std::string P_(const char* singular, const char* plural, unsigned long count,
               std::initializer_list<TextArgument> arguments = {});

// Puts each argument's value in place of its `{name}`. A brace that names no argument stays as it is,
// so a catalogue's slip shows in the text rather than losing a part of it.
std::string fill_in(std::string_view pattern, std::span<const TextArgument> arguments);

// Takes the user's messages locale and encoding (setlocale of LC_MESSAGES and LC_CTYPE with the
// environment's) and the domain's catalogues from `folder`
// (`<folder>/<language>/LC_MESSAGES/veltrana-config.mo`), their texts as UTF-8 whatever the locale's
// encoding. Once, at the start of the process, before any text is looked up.
void use_translations(const std::filesystem::path& folder);

// The user's languages, most wanted first, as BCP 47 tags (`de-DE`, `sr-Latn-RS`), from GLib's reading
// of LANGUAGE, LC_ALL, LC_MESSAGES and LANG, ending in `en`. Where the messages locale is C or POSIX
// the C library ignores LANGUAGE and speaks English; the list then is `en` alone, so that the page and
// the command line's model never speak another language than the native sentences beside them.
std::vector<std::string> language_tags();
// The tags of locale names such as GLib gives (`de_DE.UTF-8`, `C`): each turned into its tag, those
// that are no locale name left out, each tag once, in their order; `C` and `POSIX` are `en`.
std::vector<std::string> language_tags_of(std::span<const std::string_view> locale_names);

}  // namespace veltrana
