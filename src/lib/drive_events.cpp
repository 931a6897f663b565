#include "lib/drive_events.hpp"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace veltrana {

shell::StartEvents drive_change_events(StartDriveWatch start_watch, std::shared_ptr<DriveWatchState> state) {
  return [start_watch = std::move(start_watch), state = std::move(state)](const shell::EventSink& send) {
    auto watches = std::make_shared<std::vector<volume::DriveWatch>>();
    for (std::size_t device = 0; device < state->device_ids().size(); ++device) {
      const std::string& device_id = state->device_ids()[device];
      nlohmann::ordered_json payload = nlohmann::ordered_json::object();
      payload["deviceId"] = device_id;
      // No coalescing here: a change is sent the moment the watcher reports it, and the page asks for the
      // list once per event it handles.
      watches->push_back(start_watch(
          device_id, [send, payload = std::move(payload)] { send(drive_change_event, payload); }));
      state->set_active(device, watches->back().active());
    }
    return shell::StopEvents([watches, state] {
      state->set_active(false);
      watches->clear();  // stops them: nothing is sent once this returns
    });
  };
}

}  // namespace veltrana
