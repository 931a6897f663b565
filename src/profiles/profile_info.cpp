/*
 * Turns a profile's record and the tally of unlisted files into JSON objects whose members keep
 * the order of assignment.
 */
#include <optional>
#include <string>

#include "profiles/profile_store.hpp"

namespace veltrana::profiles {

nlohmann::ordered_json to_json(const ProfileInfo& info) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["id"] = info.id;
  json["displayName"] = info.display_name;
  json["path"] = info.path;
  json["builtIn"] = info.built_in;
  // Whole seconds as a JSON string, not a number; null when the listing got no usable modification
  // time.
  json["updatedAt"] = info.updated_at ? nlohmann::ordered_json(*info.updated_at) : nullptr;
  return json;
}

nlohmann::ordered_json to_json(const UnlistedProfiles& unlisted) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["count"] = unlisted.count;
  json["folder"] = unlisted.folder;
  return json;
}

}  // namespace veltrana::profiles
