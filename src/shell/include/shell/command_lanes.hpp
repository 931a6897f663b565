#pragma once

// The shell's two command workers, one per CommandLane, so that a request waiting on the device's drive
// never holds a request for a profile. Each keeps its own order; between the two there is none.

#include <chrono>

#include "shell/command_worker.hpp"
#include "shell/shell.hpp"

namespace veltrana::shell {

class CommandLanes {
 public:
  explicit CommandLanes(const CommandWorker::PostToMain& post_to_main);

  CommandWorker& worker(CommandLane lane) { return lane == CommandLane::drive ? drive_ : other_; }

  // Closes both lanes first, so neither starts a queued job while the other is waited for, then lets
  // the jobs under way finish, both within the one `bound`. Returns whether both finished in time.
  // Called on the main thread.
  bool stop(std::chrono::milliseconds bound);

 private:
  CommandWorker drive_;
  CommandWorker other_;
};

}  // namespace veltrana::shell
