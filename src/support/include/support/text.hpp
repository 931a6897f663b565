#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace veltrana {

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// The bytes as UTF-8 text, each maximal ill-formed subsequence replaced by U+FFFD, as file names that
// are not UTF-8 are shown to the user.
std::string utf8_lossy(std::string_view bytes);

// The Unicode White_Space property (U+0009..U+000D, U+0020, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F, U+3000).
bool is_unicode_white_space(char32_t code_point);

// The text with Unicode white space removed from both ends. The text must be valid UTF-8.
std::string_view trim_unicode_white_space(std::string_view text);

// The full, locale-independent Unicode lower-case mapping of valid UTF-8 text ("Ä" -> "ä",
// "İ" -> "i̇").
std::string to_lower_full(std::string_view text);

// Decodes one code point at the start of valid UTF-8 text and returns it with its length in bytes.
struct DecodedCodePoint {
  char32_t code_point;
  std::size_t length;
};
std::optional<DecodedCodePoint> decode_utf8(std::string_view bytes);

// C interfaces stop at a NUL byte, so a value that contains one would name something else than the user
// sent. Such values are refused before anything is touched.
inline bool contains_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace veltrana
