#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile_folder.hpp"
#include "profiles/profile_files.hpp"
#include "profiles/profile_meta.hpp"
#include "profiles/profile_store.hpp"
#include "support/ascii.hpp"
#include "support/directory_handle.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"

namespace veltrana::profiles {
namespace {

// The stem of a profile's text file: the name without its ending, when the ending (the part after the
// last "." of a name with a "." after its first character) is exactly "txt". So "x.TXT", "x.txt.bak"
// and ".txt" are no profiles.
std::optional<std::string_view> profile_stem(std::string_view name) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name.substr(dot + 1) != "txt") return std::nullopt;
  return name.substr(0, dot);
}

// The id a text file is listed under: its stem, when that id names this very file again. Opening, saving
// and deleting go by id alone, so a stand-in id for a name that is not UTF-8 would reach another
// profile's files.
std::optional<std::string_view> listed_id(std::string_view name) {
  const auto stem = profile_stem(name);
  if (!stem || !detail::check_profile_id(*stem)) return std::nullopt;
  return stem;
}

struct OpenedFolder {
  std::string path;
  DirectoryHandle directory;
};

Expected<OpenedFolder> open_profile_folder(std::string_view device_id) {
  auto root = profiles_root(device_id);
  if (!root) return root.failure();
  DirectoryHandle directory = open_directory(root->c_str());
  if (!directory) return fail(last_system_error_text());
  return OpenedFolder{std::move(root.value()), std::move(directory)};
}

// Calls `visit` with every entry of the folder; a failed read of the folder ends it with its sentence.
template <class Visit>
Status for_each_entry(DIR* directory, Visit visit) {
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) return fail(last_system_error_text());
      return done;
    }
    visit(*entry);
  }
}

// The modification time in whole seconds, or nothing when it cannot be read or lies before the epoch.
std::optional<std::string> modified_seconds(int folder, const char* name) {
  struct stat status {};
  if (::fstatat(folder, name, &status, 0) != 0 || status.st_mtim.tv_sec < 0) return std::nullopt;
  return std::to_string(status.st_mtim.tv_sec);
}

// A meta file holds one short name; anything larger is not one the store wrote, and reading it whole
// for every listing would slow the page.
constexpr std::size_t meta_file_bound = 64 * 1024;
constexpr std::size_t longest_shown_name = 1000;  // characters

// The name cut after its 1,000th character, with "…" in place of the rest. The name is valid UTF-8, in
// which every character starts with a byte that is no continuation byte (10xxxxxx).
std::string shown_name(std::string name) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if ((static_cast<unsigned char>(name[i]) & 0xC0) == 0x80) continue;
    if (characters == longest_shown_name) {
      name.resize(i);
      name += "\u2026";
      break;
    }
    ++characters;
  }
  return name;
}

std::string display_name_of(int folder, const std::string& id) {
  auto meta = detail::read_file(folder, id + ".meta.json", detail::Links::refuse, meta_file_bound);
  if (!meta) return id;
  auto name = detail::display_name_from_meta(meta.value());
  return name ? shown_name(std::move(*name)) : id;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The full lower-case mapping; for pure ASCII names (the usual case) that is A to Z only, which spares the
// conversions through UTF-16.
std::string sort_key(std::string_view display_name) {
  if (!is_ascii(display_name)) return to_lower_full(display_name);
  return ascii_lowercase(display_name);
}

struct SortKey {
  std::string lower_name;
  std::size_t index;
};

// Puts profiles[keys[i].index] at position i, moving each record once and within the vector: a listing
// of many profiles then needs no second large block of memory.
void arrange(std::vector<ProfileInfo>& profiles, const std::vector<SortKey>& keys) {
  std::vector<bool> placed(profiles.size(), false);
  for (std::size_t start = 0; start < profiles.size(); ++start) {
    if (placed[start]) continue;
    ProfileInfo held = std::move(profiles[start]);
    std::size_t position = start;
    for (;;) {
      placed[position] = true;
      const std::size_t source = keys[position].index;
      if (source == start) {
        profiles[position] = std::move(held);
        break;
      }
      profiles[position] = std::move(profiles[source]);
      position = source;
    }
  }
}

}  // namespace

Expected<std::vector<ProfileInfo>> list_profiles(std::string_view device_id) {
  auto opened = open_profile_folder(device_id);
  if (!opened) return opened.failure();
  const int folder = ::dirfd(opened->directory.get());
  // Invalid UTF-8 cannot run across the ASCII "/", so the folder's part of each path is made text once.
  const std::string folder_text = utf8_lossy(opened->path) + "/";

  std::vector<ProfileInfo> profiles;
  std::vector<SortKey> keys;
  const Status read = for_each_entry(opened->directory.get(), [&](const dirent& entry) {
    const std::string_view name = entry.d_name;
    const auto id = listed_id(name);
    if (!id) return;
    ProfileInfo info;
    info.id = std::string(*id);
    info.display_name = display_name_of(folder, info.id);
    info.path = folder_text;
    info.path += name;
    info.updated_at = modified_seconds(folder, entry.d_name);
    keys.push_back({sort_key(info.display_name), profiles.size()});
    profiles.push_back(std::move(info));
  });
  if (!read) return read.failure();

  // Stable, so names equal after lower-casing keep the order in which the folder yielded them; byte
  // order of UTF-8 is code point order.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const SortKey& a, const SortKey& b) { return a.lower_name < b.lower_name; });
  arrange(profiles, keys);
  return profiles;
}

Expected<UnlistedProfiles> count_unlisted_profiles(std::string_view device_id) {
  auto opened = open_profile_folder(device_id);
  if (!opened) return opened.failure();
  UnlistedProfiles unlisted;
  unlisted.folder = utf8_lossy(opened->path);
  const Status read = for_each_entry(opened->directory.get(), [&](const dirent& entry) {
    const std::string_view name = entry.d_name;
    if (profile_stem(name) && !listed_id(name)) ++unlisted.count;
  });
  if (!read) return read.failure();
  return unlisted;
}

}  // namespace veltrana::profiles
