/*
 * Turns the JSON payload of a request into a checked list of arguments and hands them out by key.
 * Reading walks the specs in order, stores one entry per spec and stops at the first mismatch with
 * an error meant for the page. The getters then look an entry up and compare its spec with the way
 * it is asked for; a disagreement there throws std::logic_error, because it stems from the program
 * and not from the request.
 */
#include "command_arguments.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <variant>

namespace veltrana::detail {
namespace {

std::string shortest_float_text(double number) {
  std::array<char, 64> buffer{};
  const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  std::string text = error == std::errc{} ? std::string(buffer.data(), end) : std::to_string(number);
  // A whole number still reads as floating point: "2.0", not "2".
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

Failure argument_error(std::string_view command, std::string_view key, std::string_view reason) {
  std::string message = "invalid args `";
  message.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return fail(std::move(message));
}

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    // The JSON parser stores -5 as number_integer and 5 as number_unsigned. Each is read at its
    // own width, so values above the signed 64-bit maximum print correctly.
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + shortest_float_text(value.get<double>()) + "`";
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::string:
      // dump adds the quotes and escapes the content, so a quote or line break inside the string
      // cannot blur the sentence.
      return "string " + value.dump();
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unknown value";
}

// The reference points into values_, so what the getters return by reference or view lasts only as
// long as this object.
const Arguments::Value& Arguments::find(std::string_view key) const {
  for (const Value& value : values_) {
    if (value.spec.key == key) return value;
  }
  throw std::logic_error("the command reads no argument `" + std::string(key) + "`");
}

const std::string& Arguments::required(std::string_view key) const {
  const Value& value = find(key);
  if (value.spec.optional) throw std::logic_error("the argument `" + std::string(key) + "` is optional");
  if (value.spec.kind != ArgumentKind::text) {
    throw std::logic_error("the argument `" + std::string(key) + "` is a record");
  }
  // The dereference relies on read_arguments, which stores a string for every required text
  // argument or fails.
  return *value.text;
}

const nlohmann::json& Arguments::record(std::string_view key) const {
  const Value& value = find(key);
  if (value.spec.optional || value.spec.kind != ArgumentKind::record) {
    throw std::logic_error("the argument `" + std::string(key) + "` is no required record");
  }
  return value.record;
}

// A required count is accepted here too, and for it the result always holds a value.
std::optional<std::uint64_t> Arguments::optional_count(std::string_view key) const {
  const Value& value = find(key);
  if (value.spec.kind != ArgumentKind::count) {
    throw std::logic_error("the argument `" + std::string(key) + "` is no count");
  }
  return value.count;
}

bool Arguments::flag(std::string_view key) const {
  const Value& value = find(key);
  if (value.spec.optional || value.spec.kind != ArgumentKind::flag) {
    throw std::logic_error("the argument `" + std::string(key) + "` is no required flag");
  }
  // Flags and lists share the record slot with JSON objects; the kind check above ensures that it
  // holds a boolean.
  return value.record.get<bool>();
}

const nlohmann::json& Arguments::list(std::string_view key) const {
  const Value& value = find(key);
  if (value.spec.optional || value.spec.kind != ArgumentKind::list) {
    throw std::logic_error("the argument `" + std::string(key) + "` is no required list");
  }
  return value.record;
}

std::optional<std::string_view> Arguments::optional(std::string_view key) const {
  const Value& value = find(key);
  if (!value.text) return std::nullopt;
  return *value.text;
}

// Values are copied out of the payload, but each spec keeps only a view of its key, so the key
// text must outlive the returned Arguments.
Expected<Arguments> read_arguments(std::string_view command, const CommandPayload& payload,
                                   std::span<const ArgumentSpec> specs) {
  Arguments arguments;
  auto& values = arguments.values_;
  values.reserve(specs.size());
  for (const ArgumentSpec& spec : specs) {
    // Checked per spec, so a command without arguments accepts a bytes payload.
    if (std::holds_alternative<std::vector<std::uint8_t>>(payload)) {
      std::string reason = "command ";
      reason.append(command).append(" expected a value for key ").append(spec.key);
      reason.append(" but the IPC call used a bytes payload");
      return argument_error(command, spec.key, reason);
    }
    const nlohmann::json& record = std::get<nlohmann::json>(payload);
    // A payload that is not an object counts as having no keys: optional arguments read as no
    // value, and the first required one is reported missing.
    const auto found = record.is_object() ? record.find(spec.key) : record.end();
    if (!record.is_object() || found == record.end()) {
      if (spec.optional) {
        values.push_back({spec, std::nullopt, {}, std::nullopt});
        continue;
      }
      std::string reason = "command ";
      reason.append(command).append(" missing required key ").append(spec.key);
      return argument_error(command, spec.key, reason);
    }
    // Only an optional argument may be null. A required one goes on to its kind check and fails
    // there, for example with "invalid type: null, expected a string".
    if (found->is_null() && spec.optional) {
      values.push_back({spec, std::nullopt, {}, std::nullopt});
      continue;
    }
    if (spec.kind == ArgumentKind::record) {
      if (!found->is_object()) {
        return argument_error(command, spec.key,
                              "invalid type: " + describe_json_value(*found) + ", expected a map");
      }
      values.push_back({spec, std::nullopt, *found, std::nullopt});
      continue;
    }
    if (spec.kind == ArgumentKind::flag || spec.kind == ArgumentKind::list) {
      const bool flag = spec.kind == ArgumentKind::flag;
      if (flag ? !found->is_boolean() : !found->is_array()) {
        return argument_error(command, spec.key,
                              "invalid type: " + describe_json_value(*found) +
                                  (flag ? ", expected a boolean" : ", expected a sequence"));
      }
      values.push_back({spec, std::nullopt, *found, std::nullopt});
      continue;
    }
    if (spec.kind == ArgumentKind::count) {
      // Tests the stored type, not just the value: 5 passes, while -1 and 2.0 are refused, the
      // latter described as "floating point `2.0`".
      if (!found->is_number_unsigned()) {
        return argument_error(
            command, spec.key,
            "invalid type: " + describe_json_value(*found) + ", expected a whole number from 0");
      }
      values.push_back({spec, std::nullopt, {}, found->get<std::uint64_t>()});
      continue;
    }
    // Text is what remains after the branches above, so a new kind without its own branch would be
    // read as a string.
    if (!found->is_string()) {
      return argument_error(command, spec.key,
                            "invalid type: " + describe_json_value(*found) + ", expected a string");
    }
    values.push_back({spec, found->get<std::string>(), {}, std::nullopt});
  }
  return arguments;
}

}  // namespace veltrana::detail
