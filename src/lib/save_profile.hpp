#pragma once

#include <optional>
#include <string_view>

#include "profiles/profile_store.hpp"
#include "support/result.hpp"

namespace veltrana {

// The library's entry for saving a profile: the command save_profile reaches the store through here.
// All four values go on unchanged; no id means a new profile.
Expected<profiles::ProfileInfo> save_profile(std::string_view device_id, std::string_view display_name,
                                             std::string_view text,
                                             std::optional<std::string_view> profile_id);

}  // namespace veltrana
