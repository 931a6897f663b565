/*
 * Runs three groups of workers side by side and shuts them down together under one time bound.
 */
#include "shell/command_lanes.hpp"

namespace veltrana::shell {

CommandLanes::CommandLanes(const CommandWorker::PostToMain& post_to_main)
    : drive_(post_to_main), other_(post_to_main), loggers_(post_to_main) {}

bool CommandLanes::stop(std::chrono::milliseconds bound) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  // All three close before the first wait, so no queued job starts while another group uses up the
  // shared deadline.
  drive_.close();
  other_.close();
  loggers_.close();
  const bool drive_finished = drive_.stop_by(deadline);
  const bool other_finished = other_.stop_by(deadline);
  const bool loggers_finished = loggers_.stop_by(deadline);
  return drive_finished && other_finished && loggers_finished;
}

}  // namespace veltrana::shell
