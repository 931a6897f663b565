#include "lib/drive_events.hpp"

#include <string>
#include <utility>

namespace veltrana {

shell::StartEvents drive_change_events(StartDriveWatch start_watch, std::shared_ptr<DriveWatchState> state) {
  return [start_watch = std::move(start_watch), state = std::move(state)](shell::EventSink send) {
    nlohmann::ordered_json payload = nlohmann::ordered_json::object();
    payload["deviceId"] = state->device_id();
    // No coalescing here: a change is sent the moment the watcher reports it, and the page asks for the
    // list once per event it handles.
    auto watch = std::make_shared<volume::DriveWatch>(start_watch(
        [send = std::move(send), payload = std::move(payload)] { send(drive_change_event, payload); }));
    state->set_active(watch->active());
    return shell::StopEvents([watch, state] {
      state->set_active(false);
      *watch = volume::DriveWatch{};  // stops it: nothing is sent once this returns
    });
  };
}

}  // namespace veltrana
