#include "profiles/profile_id.hpp"

#include <chrono>
#include <cstddef>
#include <limits>

#include "profiles/profile_files.hpp"
#include "profiles/profile_store.hpp"
#include "support/ascii.hpp"
#include "support/text.hpp"

namespace veltrana::profiles {
namespace {

// The longest file name the file systems a home folder lives on take (ext4, btrfs, XFS, APFS), in bytes.
constexpr std::size_t longest_file_name = 255;
// The longest name a profile's id is part of is its meta file's, "<id>.meta.json".
constexpr std::string_view longest_file_suffix = ".meta.json";
// What claim_new_profile_id appends to a taken id: "-" and its count.
constexpr std::size_t longest_claim_suffix = 1 + std::numeric_limits<unsigned>::digits10 + 1;

// The first `bytes` bytes of the text, less the start of a character cut in two.
std::string_view cut_at_character(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) --bytes;
  return text.substr(0, bytes);
}

}  // namespace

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
  // The slug grows with the name, and the rest of every file name the id ends up in is known: the slug
  // gets what is left. Only new ids are made here; a stored id is used as it is.
  // Appended piece by piece: GCC 12 at -O3 takes `"-" + std::to_string(...)` for an overlapping copy.
  constexpr std::string_view prefix = "config-";
  const std::string number = std::to_string(seconds);
  const std::size_t room = longest_file_name - longest_file_suffix.size() - longest_claim_suffix -
                           prefix.size() - 1 - number.size();
  std::string id(prefix);
  id += cut_at_character(profile_slug(display_name), room);
  id += '-';
  id += number;
  return id;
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
