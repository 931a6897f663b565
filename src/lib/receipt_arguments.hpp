#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "receipts/receipt_store.hpp"
#include "support/result.hpp"

namespace veltrana::detail {

// The profile a write's receipt names, from the write command's `profile` argument. A missing field or
// one of the wrong type is refused with the argument's sentence ("invalid args `profile` for command
// `write_config_to_drive`: missing field `builtIn`").
Expected<receipts::ProfileReference> read_profile_reference(std::string_view command,
                                                            const nlohmann::json& profile);

}  // namespace veltrana::detail
