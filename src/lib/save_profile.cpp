/*
 * Forwards to the profile store; the call must stay qualified, since a bare save_profile would
 * find this function itself.
 */
#include "save_profile.hpp"

namespace veltrana {

Expected<profiles::ProfileInfo> save_profile(std::string_view device_id, std::string_view display_name,
                                             std::string_view text,
                                             std::optional<std::string_view> profile_id) {
  return profiles::save_profile(device_id, display_name, text, profile_id);
}

}  // namespace veltrana
