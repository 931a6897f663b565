#pragma once

#include <string>
#include <string_view>

#include "support/app_folders.hpp"
#include "support/result.hpp"

namespace veltrana::profiles::detail {

// A profile id names "<id>.txt" and "<id>.meta.json" inside the folder, so it holds no path separator of
// this host ("/", and on Windows also "\") and no NUL, and is UTF-8. It is not empty: ".txt" would be
// a profile that no listing shows.
Status check_profile_id(std::string_view profile_id);

// The store's checks of device ids and of values free of NUL are those of every folder the program
// keeps (support/app_folders.hpp).
using veltrana::check_device_id;
using veltrana::check_free_of_nul;

}  // namespace veltrana::profiles::detail
