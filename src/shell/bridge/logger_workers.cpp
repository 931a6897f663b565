#include "shell/logger_workers.hpp"

#include <algorithm>
#include <utility>

namespace veltrana::shell {

LoggerWorkers::LoggerWorkers(CommandWorker::PostToMain post_to_main, std::size_t max_threads)
    : state_(std::make_shared<State>()),
      post_to_main_(std::move(post_to_main)),
      max_threads_(std::max<std::size_t>(max_threads, 1)) {}

LoggerWorkers::~LoggerWorkers() {
  if (!stopped_) stop_by(std::chrono::steady_clock::now());
}

void LoggerWorkers::submit(const std::string& logger, CommandWorker::Job job) {
  bool another_thread = false;
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->queues[logger].push_back(std::move(job));
    // A thread per logger with work, up to the bound; threads started stay for the next loggers.
    another_thread = threads_.size() < max_threads_ && threads_.size() < state_->queues.size();
  }
  if (another_thread) threads_.emplace_back(run, state_, post_to_main_);
  state_->changed.notify_all();
}

void LoggerWorkers::close() {
  std::vector<std::deque<CommandWorker::Job>> dropped;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (auto entry = state_->queues.begin(); entry != state_->queues.end();) {
      dropped.push_back(std::move(entry->second));
      entry = state_->running.contains(entry->first) ? std::next(entry) : state_->queues.erase(entry);
    }
  }
  state_->changed.notify_all();
  // The dropped jobs are released here, on the main thread, outside the lock.
}

bool LoggerWorkers::stop_by(std::chrono::steady_clock::time_point deadline) {
  if (stopped_) return *stopped_;
  close();
  bool finished = false;
  {
    std::unique_lock lock(state_->mutex);
    finished = state_->changed.wait_until(lock, deadline, [this] { return state_->running.empty(); });
  }
  for (std::thread& thread : threads_) {
    // Idle and told to stop, a thread leaves its loop at once; one still in a job keeps its own share
    // of the state and its own post function, and touches nothing else of ours.
    if (finished) {
      thread.join();
    } else {
      thread.detach();
    }
  }
  stopped_ = finished;
  return finished;
}

std::size_t LoggerWorkers::loggers() const {
  const std::lock_guard lock(state_->mutex);
  return state_->queues.size();
}

void LoggerWorkers::run(std::shared_ptr<State> state, CommandWorker::PostToMain post_to_main) {
  std::unique_lock lock(state->mutex);
  const auto next_ready = [&] {
    return std::ranges::find_if(state->queues, [&](const auto& entry) {
      return !entry.second.empty() && !state->running.contains(entry.first);
    });
  };
  for (;;) {
    state->changed.wait(lock, [&] { return state->stopping || next_ready() != state->queues.end(); });
    if (state->stopping) return;  // the queued jobs were dropped by close
    const auto entry = next_ready();
    const std::string logger = entry->first;
    CommandWorker::Job job = std::move(entry->second.front());
    entry->second.pop_front();
    state->running.insert(logger);
    lock.unlock();

    CommandWorker::MainStep step = job();
    // Both go to the main thread together: the step runs there, and both are released there.
    post_to_main([job = std::move(job), step = std::move(step)] {
      if (step) step();
    });

    lock.lock();
    state->running.erase(logger);
    if (const auto done = state->queues.find(logger); done != state->queues.end() && done->second.empty()) {
      state->queues.erase(done);
    }
    state->changed.notify_all();
  }
}

}  // namespace veltrana::shell
