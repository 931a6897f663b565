#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace veltrana {

// The argument record of a request as the bridge received it: normally a JSON object, or raw bytes when
// the page sent a typed array (no command of this program accepts bytes).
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

// Runs the named command to its end on the calling thread and replies once. Returns false, without
// replying, when the name is not a command of this program; the bridge then rejects the call with
// "Command <name> not found".
bool dispatch_command(const CommandRequest& request, const ReplyChannel& reply);

}  // namespace veltrana
