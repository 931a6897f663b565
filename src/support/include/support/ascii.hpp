#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// ASCII case folding: "A".."Z" and "a".."z" only, whatever the locale. Drive labels, file name
// extensions and profile ids compare and fold this way; full Unicode lower-casing is to_lower_full.

constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text with "A".."Z" lower-cased and every other byte as it is.
std::string ascii_lowercase(std::string_view text);

// Same length in bytes and equal byte by byte once "A".."Z" are folded; no other character folds.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace veltrana
