#pragma once

#include "shell/request.hpp"

namespace veltrana {

// The command table answers the bridge's requests in the bridge's own types.
using shell::CommandPayload;
using shell::CommandReply;
using shell::CommandRequest;
using shell::ReplyChannel;

// Runs the named command to its end on the calling thread and replies once. Returns false, without
// replying, when the name is not a command of this program; the bridge then rejects the call with
// "Command <name> not found". No command of this program accepts a bytes payload.
bool dispatch_command(const CommandRequest& request, const ReplyChannel& reply);

}  // namespace veltrana
