#pragma once

// The program's one event source: changes of the devices' loggers, announced to the page so that it
// sees a logger plugged in, mounted or unmounted at once instead of at its next poll.

#include <functional>
#include <memory>
#include <string_view>

#include "lib/dispatch_command.hpp"
#include "schema/bridge_schema.hpp"
#include "shell/shell.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {

// The event's name; its payload is {"deviceId": id}.
inline constexpr std::string_view drive_change_event = schema::event::device_drives_changed;

// Starts watching one device's loggers: `changed` is called on each change for as long as the watch lives.
using StartDriveWatch =
    std::function<volume::DriveWatch(std::string_view device_id, std::function<void()> changed)>;

// The shell's event source for the devices in `state`: starts one watch per device when the window is up,
// sends drive_change_event with that device's id on each change and keeps `state` telling which watches
// run. What it returns stops them all, after which nothing is sent.
shell::StartEvents drive_change_events(StartDriveWatch start_watch, std::shared_ptr<DriveWatchState> state);

}  // namespace veltrana
