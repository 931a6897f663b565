#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana::profiles::detail {

// The system clock in whole seconds since the Unix epoch, or nothing when it lies before the epoch.
std::optional<std::int64_t> clock_seconds();

// Makes the id of a new profile and claims it by creating its empty "<id>.txt": new_profile_id for
// `seconds`, or, when that id is taken in the folder (same slug in the same second), the same id with
// "-2", "-3", … appended, the first one that is free. A new profile never overwrites another one.
Expected<std::string> claim_new_profile_id(int folder, std::string_view display_name, std::int64_t seconds);

}  // namespace veltrana::profiles::detail
