#include "profiles/profile_id.hpp"

#include <chrono>

#include "profiles/profile_files.hpp"
#include "profiles/profile_store.hpp"
#include "support/ascii.hpp"
#include "support/text.hpp"

namespace veltrana::profiles {

std::string profile_slug(std::string_view display_name) {
  std::string slug;
  while (!display_name.empty()) {
    const auto decoded = decode_utf8(display_name);
    // A byte that starts no character is dropped like any other character without a place in an id.
    const std::size_t length = decoded ? decoded->length : 1;
    if (decoded) {
      const char32_t c = decoded->code_point;
      if (c < 0x80 &&
          (is_ascii_letter(static_cast<char>(c)) || (c >= '0' && c <= '9') || c == '-' || c == '_')) {
        slug += ascii_lower(static_cast<char>(c));
      } else if (is_unicode_white_space(c)) {
        slug += '-';
      }
    }
    display_name.remove_prefix(length);
  }
  return slug.empty() ? "profile" : slug;
}

std::string new_profile_id(std::string_view display_name, std::int64_t seconds) {
  return "config-" + profile_slug(display_name) + "-" + std::to_string(seconds);
}

namespace detail {

std::optional<std::int64_t> clock_seconds() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  if (since_epoch.count() < 0) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
}

Expected<std::string> claim_new_profile_id(int folder, std::string_view display_name, std::int64_t seconds) {
  const std::string base = new_profile_id(display_name, seconds);
  std::string id = base;
  for (unsigned suffix = 2;; ++suffix) {
    auto claimed = claim_file(folder, id + ".txt");
    if (!claimed) return claimed.failure();
    if (claimed.value()) return id;
    id = base + "-" + std::to_string(suffix);
  }
}

}  // namespace detail
}  // namespace veltrana::profiles
