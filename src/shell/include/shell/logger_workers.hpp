#pragma once

// The threads the commands that name one logger run on. The loggers are independent devices, so one
// logger's slow flush or eject should hold only that logger: each logger's commands run one at a time,
// in the order the page sent them, and different loggers' commands run at once, on a bounded pool of
// threads. A logger is known here only while it has a command queued or under way, so loggers that are
// gone leave nothing behind. Jobs and their main steps are as CommandWorker's.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "shell/command_worker.hpp"

namespace veltrana::shell {

class LoggerWorkers {
 public:
  // A hub holds a few loggers; past this many at once, the others wait for a thread.
  static constexpr std::size_t default_threads = 8;

  explicit LoggerWorkers(CommandWorker::PostToMain post_to_main, std::size_t max_threads = default_threads);
  LoggerWorkers(const LoggerWorkers&) = delete;
  LoggerWorkers& operator=(const LoggerWorkers&) = delete;
  // Stops as stop_by(now) does, unless it was stopped already.
  ~LoggerWorkers();

  // Queues a job behind the earlier ones of the same logger. Called on the main thread; after close, the
  // job is dropped.
  void submit(const std::string& logger, CommandWorker::Job job);

  // As CommandWorker's: no more jobs, the queued ones dropped (released here), those under way go on.
  void close();
  // Closes, then waits until `deadline` for the jobs under way; whether they all finished. Threads still
  // in a job past it are left to end on their own, as CommandWorker leaves its own.
  bool stop_by(std::chrono::steady_clock::time_point deadline);

  // The loggers with a job queued or under way, and the threads started so far: for the tests.
  std::size_t loggers() const;
  std::size_t threads() const { return threads_.size(); }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, std::deque<CommandWorker::Job>>
        queues;                     // a logger's entry: work queued or under way
    std::set<std::string> running;  // the loggers with a job under way
    bool stopping = false;
  };

  static void run(std::shared_ptr<State> state, CommandWorker::PostToMain post_to_main);

  std::shared_ptr<State> state_;
  CommandWorker::PostToMain post_to_main_;
  std::size_t max_threads_;
  std::vector<std::thread> threads_;
  std::optional<bool> stopped_;
};

}  // namespace veltrana::shell
