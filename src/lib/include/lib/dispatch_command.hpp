#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/request.hpp"
#include "shell/shell.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {

// The command table answers the bridge's requests in the bridge's own types.
using shell::CommandPayload;
using shell::CommandReply;
using shell::CommandRequest;
using shell::ReplyChannel;

// Whether a watcher announces changes of each device's loggers to the page. Set on the main thread when
// the watchers start and stop, read by the watch_device_drives command on a command thread.
class DriveWatchState {
 public:
  explicit DriveWatchState(std::vector<std::string> device_ids);
  explicit DriveWatchState(std::string device_id) : DriveWatchState(std::vector{std::move(device_id)}) {}

  // The devices in the order they were given; set_active and watches take their index or id.
  const std::vector<std::string>& device_ids() const { return device_ids_; }
  void set_active(std::size_t device, bool active) { active_[device].store(active); }
  void set_active(bool active) {
    for (std::size_t device = 0; device < device_ids_.size(); ++device) set_active(device, active);
  }
  // Whether changes of this device's loggers are announced now.
  bool watches(std::string_view device_id) const;

 private:
  const std::vector<std::string> device_ids_;
  const std::unique_ptr<std::atomic<bool>[]> active_;
};

class ProfileListings;
class OffloadBatches;

// What the commands work against.
struct CommandContext {
  // Not explicit: a host alone is the context of a program that watches no drive.
  CommandContext(volume::VolumeHost host, std::shared_ptr<const DriveWatchState> drive_watch = nullptr);

  // The drive commands work on these host values (volume::this_host() for the shipped program), which
  // the caller looks up once: the drive is polled, and the user's name in the mount roots would otherwise
  // be asked of the user database (files, LDAP, ...) on every poll.
  volume::VolumeHost host;
  std::shared_ptr<const DriveWatchState> drive_watch;  // none: no watcher ever runs
  // The profile listing the page reads in parts; copies of the context share it.
  std::shared_ptr<ProfileListings> profile_listings;
  // The copies of recordings, one batch at a time; copies of the context share it.
  std::shared_ptr<OffloadBatches> offloads;
};

// Runs the named command to its end on the calling thread and replies once. Returns false, without
// replying, when the name is not a command of this program; the bridge then rejects the call with
// "Command <name> not found". No command of this program accepts a bytes payload.
bool dispatch_command(const CommandRequest& request, const ReplyChannel& reply,
                      const CommandContext& context);

// The names of this program's commands, in the order of its command table.
std::span<const std::string_view> command_names();

// The shell's lane for the named command: CommandLane::drive for the commands that touch the device's
// drive (listing, finding, mounting, writing, ejecting, revealing), CommandLane::other for the rest and for
// unknown names.
shell::CommandLane command_lane(std::string_view command);

// The logger a request is for, by the argument its command names for it (a mount point, a device), so
// that different loggers' commands run at once; nothing for the commands that look at every drive, for
// the rest, and for a request whose argument is missing or not a text (its handler then refuses it).
std::optional<std::string> command_logger(const shell::CommandRequest& request);

}  // namespace veltrana
