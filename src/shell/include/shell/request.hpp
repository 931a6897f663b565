#pragma once

// What the bridge carries between the page and the program: one request per call of the page, and exactly
// one reply to it. The shell owns these types; the program's command table answers in them.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace veltrana::shell {

// The argument record of a request as the bridge received it: normally a JSON object, or raw bytes when
// the page sent a typed array.
using CommandPayload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;

struct CommandRequest {
  std::string command;
  CommandPayload payload;
};

// One reply to the page: the JSON result on success, or a bare JSON string (the user's sentence) on
// failure.
struct CommandReply {
  bool ok;
  nlohmann::ordered_json value;
};

// Takes exactly one reply per request.
using ReplyChannel = std::function<void(CommandReply)>;

}  // namespace veltrana::shell
