#pragma once

#include <span>
#include <string_view>

#include "shell/request.hpp"
#include "shell/shell.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {

// The command table answers the bridge's requests in the bridge's own types.
using shell::CommandPayload;
using shell::CommandReply;
using shell::CommandRequest;
using shell::ReplyChannel;

// Runs the named command to its end on the calling thread and replies once. Returns false, without
// replying, when the name is not a command of this program; the bridge then rejects the call with
// "Command <name> not found". No command of this program accepts a bytes payload.
//
// The drive commands work on the given host values (volume::this_host() for the shipped program), which
// the caller looks up once: the drive is polled every 1500 ms, and the user's name in the mount roots
// would otherwise be asked of the user database (files, LDAP, ...) on every poll.
bool dispatch_command(const CommandRequest& request, const ReplyChannel& reply,
                      const volume::VolumeHost& host);

// The names of this program's commands, in the order of its command table.
std::span<const std::string_view> command_names();

// The shell's lane for the named command: CommandLane::drive for the commands that touch the device's
// drive (finding, writing, ejecting, revealing), CommandLane::other for the rest and for unknown names.
shell::CommandLane command_lane(std::string_view command);

}  // namespace veltrana
