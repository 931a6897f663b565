#pragma once

// The shell's two command workers, one per CommandLane, so that a request waiting on the device's drive
// never holds a request for a profile, and the workers of the loggers, so that a request for one logger
// never holds another logger's. Each keeps its own order; between them there is none.

#include <chrono>

#include "shell/command_worker.hpp"
#include "shell/logger_workers.hpp"
#include "shell/shell.hpp"

namespace veltrana::shell {

class CommandLanes {
 public:
  explicit CommandLanes(const CommandWorker::PostToMain& post_to_main);

  CommandWorker& worker(CommandLane lane) { return lane == CommandLane::drive ? drive_ : other_; }
  LoggerWorkers& loggers() { return loggers_; }

  // Closes the lanes and the loggers' workers first, so none starts a queued job while another is waited
  // for, then lets the jobs under way finish, all within the one `bound`. Returns whether all finished in
  // time.
  // Called on the main thread.
  bool stop(std::chrono::milliseconds bound);

 private:
  CommandWorker drive_;
  CommandWorker other_;
  LoggerWorkers loggers_;
};

}  // namespace veltrana::shell
