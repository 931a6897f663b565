#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace veltrana::profiles {

// One stored profile as the page sees it.
struct ProfileInfo {
  std::string id;
  std::string display_name;
  std::string path;
  bool built_in = false;
  std::optional<std::string> updated_at;
};

// {"id","displayName","path","builtIn","updatedAt"}, in that order.
nlohmann::ordered_json to_json(const ProfileInfo& info);

// The text files of the profile folder that list_profiles leaves out because no id names them (their
// name is not UTF-8), so the page can say that they are there and where.
struct UnlistedProfiles {
  std::size_t count = 0;
  std::string folder;  // the profile folder as text, invalid UTF-8 replaced by U+FFFD
};

// {"count","folder"}, in that order.
nlohmann::ordered_json to_json(const UnlistedProfiles& unlisted);

// Every "<id>.txt" of the device's folder whose id names exactly that file, sorted by display name
// (full lower-case mapping, then folder order); the display name comes from "<id>.meta.json".
Expected<std::vector<ProfileInfo>> list_profiles(std::string_view device_id);
// Reads names only, so it costs a small part of a listing.
Expected<UnlistedProfiles> count_unlisted_profiles(std::string_view device_id);
Expected<ProfileInfo> save_profile(std::string_view device_id, std::string_view display_name,
                                   std::string_view text, std::optional<std::string_view> profile_id);
Expected<std::string> load_profile(std::string_view device_id, std::string_view profile_id);
// Deleting a profile that does not exist succeeds; one whose text file cannot be removed does not.
Status delete_profile(std::string_view device_id, std::string_view profile_id);
// The most a profile's text or a file read by read_text_file may hold: a configuration file is a few
// hundred bytes, and a huge one would hold up the requests queued behind it while it is read.
inline constexpr std::size_t configuration_file_bound = 1024 * 1024;

// Any file the user picked. Like a profile's text, it is refused when over configuration_file_bound.
Expected<std::string> read_text_file(std::string_view path);
// Saves the whole text to a file the user chose, in one step: a hidden temporary file beside it, flushed,
// renamed over it and the folder flushed, so the file holds the old text or the new one, never part of
// either. A text over 16 MiB or with a NUL, and a path that names a folder, a symbolic link or anything
// else that is not a plain file, are refused with a sentence and nothing is written.
Status write_text_file(std::string_view path, std::string_view text);
// Gives an existing file the user named a new text, as a text editor saves it: in one step as
// write_text_file does, the file keeping its mode, owner and group. A file without write permission, one
// owned by another user (unless the caller is root) and one with other hard links, which would go on
// holding the old text, are refused with a sentence and left as they were.
Status rewrite_text_file(std::string_view path, std::string_view text);

// The device's profile folder, "<home>/Library/Application Support/VeltranaConfig/profiles/<deviceId>",
// created with every missing parent. The home folder is HOME, else USERPROFILE. Something other than a
// folder in its place is refused with a sentence that names the path.
Expected<std::string> profiles_root(std::string_view device_id);

// The part of a new profile's id that comes from its display name: ASCII letters lower-cased, digits,
// "-" and "_" kept, white space turned into "-", everything else dropped; "profile" when nothing is left.
std::string profile_slug(std::string_view display_name);

// "config-<slug>-<seconds>" for a clock reading. Saving a new profile claims the next free one of these
// for the system clock's seconds (0 before the epoch), see save_profile. The slug is cut short (at a
// character) where a long name would make "<id>-<n>.meta.json" longer than a file name may be (255 bytes),
// so that a profile of any name can be saved.
std::string new_profile_id(std::string_view display_name, std::int64_t seconds);

}  // namespace veltrana::profiles
