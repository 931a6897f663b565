#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana::profiles::detail {

// A device id names one folder under "profiles": one plain path component, free of NUL.
Status check_device_id(std::string_view device_id);

// A profile id names "<id>.txt" and "<id>.meta.json" inside the folder, so it holds no path separator of
// this host ("/", and on Windows also "\") and no NUL, and is UTF-8. It is not empty: ".txt" would be
// a profile that no listing shows.
Status check_profile_id(std::string_view profile_id);

// C interfaces stop at a NUL byte and would store or open something else than was sent. `what` names the
// value for the user, e.g. "display name".
Status check_free_of_nul(std::string_view value, std::string_view what);

// The home folder from the environment: HOME, else USERPROFILE. A variable set to the empty string
// counts as not set, so profiles never land in a folder relative to the working directory.
Expected<std::string> home_folder();

// mkdir -p with the platform's default permissions; an existing folder is fine.
Status create_folder_tree(const std::string& path);

}  // namespace veltrana::profiles::detail
