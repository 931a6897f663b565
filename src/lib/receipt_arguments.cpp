/*
 * Turns a command's `profile` JSON into a typed reference, or returns the first refusal met. Each
 * field is checked for presence before type, in the order id, displayName, builtIn. Extra fields
 * are ignored and empty strings pass.
 */
#include "receipt_arguments.hpp"

#include <map>
#include <string>
#include <utility>

#include "command_arguments.hpp"

namespace veltrana::detail {
namespace {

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

Expected<receipts::ProfileReference> read_profile_reference(std::string_view command,
                                                            const nlohmann::json& profile) {
  receipts::ProfileReference reference;
  // Each key is paired with a pointer into `reference`, so the loop fills the fields in place.
  for (const auto& [key, target] :
       {std::pair{"id", &reference.id}, std::pair{"displayName", &reference.display_name}}) {
    // On JSON that is not an object find gives end(), so such a profile is refused as missing
    // `id`.
    const auto found = profile.find(key);
    if (found == profile.end()) return missing_field(command, "profile", key);
    // A null counts as present, so it is refused here as a wrong type, not as missing.
    if (!found->is_string()) return field_error(command, "profile", key, *found, "a string");
    *target = found->get<std::string>();
  }
  const auto built_in = profile.find("builtIn");
  if (built_in == profile.end()) return missing_field(command, "profile", "builtIn");
  if (!built_in->is_boolean()) return field_error(command, "profile", "builtIn", *built_in, "a boolean");
  reference.built_in = built_in->get<bool>();
  return reference;
}

}  // namespace veltrana::detail
