#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/dispatch_command.hpp"
#include "support/result.hpp"

namespace veltrana::detail {

// What an argument's value must be: a JSON string, a JSON object (a record the command reads field by
// field), a whole number from 0 (a count or a position), true or false, or a JSON array (a list the
// command reads item by item).
enum class ArgumentKind { text, record, count, flag, list };

// One argument a command reads. An optional argument may be missing or null and then reads as no value;
// every other argument must be of its kind.
struct ArgumentSpec {
  std::string_view key;
  bool optional = false;
  ArgumentKind kind = ArgumentKind::text;
};

// The arguments a request carried, each under the key its command reads it by.
class Arguments {
 public:
  // A required argument; read_arguments made sure it is there. Asking for a key the command does not
  // read, or for an optional one, is a fault of the command table and throws std::logic_error.
  const std::string& required(std::string_view key) const;
  // An optional argument: no value when it was missing or null.
  std::optional<std::string_view> optional(std::string_view key) const;
  // A required record argument, as the page sent it.
  const nlohmann::json& record(std::string_view key) const;
  // An optional count argument: no value when it was missing or null.
  std::optional<std::uint64_t> optional_count(std::string_view key) const;
  // A required flag argument.
  bool flag(std::string_view key) const;
  // A required list argument, as the page sent it.
  const nlohmann::json& list(std::string_view key) const;

 private:
  friend Expected<Arguments> read_arguments(std::string_view, const CommandPayload&,
                                            std::span<const ArgumentSpec>);
  struct Value {
    ArgumentSpec spec;
    std::optional<std::string> text;
    nlohmann::json record;
    std::optional<std::uint64_t> count;
  };
  const Value& find(std::string_view key) const;

  std::vector<Value> values_;
};

// The arguments of a request, read in the order given; the first one that fails ends the reading with the
// sentence the page receives ("invalid args `key` for command `name`: reason").
Expected<Arguments> read_arguments(std::string_view command, const CommandPayload& payload,
                                   std::span<const ArgumentSpec> specs);

// "invalid args `key` for command `name`: reason", the sentence of every argument the page sent wrong.
Failure argument_error(std::string_view command, std::string_view key, std::string_view reason);

// How a JSON value that is not a string is described in a type-mismatch reason: "null",
// "boolean `true`", "integer `5`", "floating point `1.5`", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

}  // namespace veltrana::detail
