/*
 * Declares the calls that list, save, load and delete a device's profiles; the id answered by
 * save_profile is what load_profile and delete_profile take.
 */
#pragma once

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
  // Seconds as decimal text; save_profile sets an empty string when the clock gives none.
  std::optional<std::string> updated_at;
};

// {"id","displayName","path","builtIn","updatedAt"}, in that order.
nlohmann::ordered_json to_json(const ProfileInfo& info);

Expected<std::vector<ProfileInfo>> list_profiles(std::string_view device_id);
// Without profile_id a new id is claimed; with one, that profile's files are replaced.
Expected<ProfileInfo> save_profile(std::string_view device_id, std::string_view display_name,
                                   std::string_view text, std::optional<std::string_view> profile_id);
Expected<std::string> load_profile(std::string_view device_id, std::string_view profile_id);
Status delete_profile(std::string_view device_id, std::string_view profile_id);
Expected<std::string> read_text_file(std::string_view path);

}  // namespace veltrana::profiles
