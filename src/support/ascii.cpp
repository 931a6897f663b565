/*
 * Lowercases and compares text through ascii_lower, one char at a time.
 */
#include "support/ascii.hpp"

#include <algorithm>
#include <functional>

namespace veltrana {

std::string ascii_lowercase(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), ascii_lower);
  return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Texts of unequal length differ before any character is compared.
  return std::ranges::equal(a, b, [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace veltrana
