#pragma once

#include <nlohmann/json.hpp>
#include <string_view>

#include "receipts/receipt_store.hpp"
#include "support/result.hpp"

namespace veltrana::detail {

// The records append_write_receipt reads from its `logger` and `profile` arguments. A field of the wrong
// type, or a missing field of the profile, is refused with the argument's sentence ("invalid args
// `logger` for command `append_write_receipt`: ..."); a logger's field may be missing or null.
Expected<receipts::LoggerIdentity> read_logger_identity(std::string_view command,
                                                        const nlohmann::json& logger);
Expected<receipts::ProfileReference> read_profile_reference(std::string_view command,
                                                            const nlohmann::json& profile);

}  // namespace veltrana::detail
