/*
 * Turns the logger and profile objects of a receipt request into the store's types, one field at a
 * time. Each reader stops at the first field it refuses and returns a failure built by
 * argument_error, so a half-filled record never reaches the caller.
 */
#include "receipt_arguments.hpp"

#include <optional>
#include <string>

#include "command_arguments.hpp"

namespace veltrana::detail {
namespace {

// A logger whose serial is the number 5 gives the reason "invalid type: integer `5` at `serial`,
// expected a string or null".
Failure field_error(std::string_view command, std::string_view argument, std::string_view field,
                    const nlohmann::json& value, std::string_view expected) {
  return argument_error(command, argument,
                        "invalid type: " + describe_json_value(value) + " at `" + std::string(field) +
                            "`, expected " + std::string(expected));
}

Failure missing_field(std::string_view command, std::string_view argument, std::string_view field) {
  return argument_error(command, argument, "missing field `" + std::string(field) + "`");
}

}  // namespace

// Expects an object: find() on any other JSON kind finds nothing, so a wrong kind would pass as a
// logger without fields.
Expected<receipts::LoggerIdentity> read_logger_identity(std::string_view command,
                                                        const nlohmann::json& logger) {
  receipts::LoggerIdentity identity;
  const std::pair<const char*, std::optional<std::string>*> fields[] = {
      {"fileSystemUuid", &identity.file_system_uuid},
      {"serial", &identity.serial},
      {"driveName", &identity.drive_name},
      {"mountPoint", &identity.mount_point},
  };
  // The order of the list decides which field is reported when several are wrong.
  for (const auto& [key, target] : fields) {
    const auto found = logger.find(key);
    // {} and {"serial": null} read alike, while an empty string is stored as a value.
    if (found == logger.end() || found->is_null()) continue;
    if (!found->is_string()) return field_error(command, "logger", key, *found, "a string or null");
    *target = found->get<std::string>();
  }
  return identity;
}

Expected<receipts::ProfileReference> read_profile_reference(std::string_view command,
                                                            const nlohmann::json& profile) {
  receipts::ProfileReference reference;
  for (const auto& [key, target] :
       {std::pair{"id", &reference.id}, std::pair{"displayName", &reference.display_name}}) {
    const auto found = profile.find(key);
    if (found == profile.end()) return missing_field(command, "profile", key);
    // Null is present but not a string, so it is reported as a wrong type and not as a missing
    // field.
    if (!found->is_string()) return field_error(command, "profile", key, *found, "a string");
    *target = found->get<std::string>();
  }
  // Read apart from the loop because its target is a bool, not a string.
  const auto built_in = profile.find("builtIn");
  if (built_in == profile.end()) return missing_field(command, "profile", "builtIn");
  if (!built_in->is_boolean()) return field_error(command, "profile", "builtIn", *built_in, "a boolean");
  reference.built_in = built_in->get<bool>();
  return reference;
}

}  // namespace veltrana::detail
