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

Expected<std::vector<ProfileInfo>> list_profiles(std::string_view device_id);
Expected<ProfileInfo> save_profile(std::string_view device_id, std::string_view display_name,
                                   std::string_view text, std::optional<std::string_view> profile_id);
Expected<std::string> load_profile(std::string_view device_id, std::string_view profile_id);
Status delete_profile(std::string_view device_id, std::string_view profile_id);
Expected<std::string> read_text_file(std::string_view path);

// The device's profile folder, "<home>/Library/Application Support/VeltranaConfig/profiles/<deviceId>",
// created with every missing parent. The home folder is HOME, else USERPROFILE.
Expected<std::string> profiles_root(std::string_view device_id);

// The part of a new profile's id that comes from its display name: ASCII letters lower-cased, digits,
// "-" and "_" kept, white space turned into "-", everything else dropped; "profile" when nothing is left.
std::string profile_slug(std::string_view display_name);

// "config-<slug>-<seconds>" for the given clock reading, and for the system clock now (0 before the
// epoch). Saving a new profile claims the next free one of these (see save_profile).
std::string new_profile_id(std::string_view display_name, std::int64_t seconds);
std::string new_profile_id(std::string_view display_name);

}  // namespace veltrana::profiles
