#include "shell/command_worker.hpp"

#include <utility>

namespace veltrana::shell {

CommandWorker::CommandWorker(PostToMain post_to_main)
    : state_(std::make_shared<State>()), thread_(run, state_, std::move(post_to_main)) {}

CommandWorker::~CommandWorker() {
  if (!stopped_) stop(std::chrono::milliseconds::zero());
}

void CommandWorker::submit(Job job) {
  {
    const std::lock_guard lock(state_->mutex);
    if (state_->stopping) return;
    state_->queue.push_back(std::move(job));
  }
  state_->changed.notify_all();
}

void CommandWorker::close() {
  std::deque<Job> dropped;
  {
    const std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    dropped.swap(state_->queue);
  }
  state_->changed.notify_all();
  // The dropped jobs are released here, on the main thread, outside the lock.
}

bool CommandWorker::stop_by(std::chrono::steady_clock::time_point deadline) {
  if (stopped_) return *stopped_;
  close();
  bool finished = false;
  {
    std::unique_lock lock(state_->mutex);
    finished = state_->changed.wait_until(lock, deadline, [this] { return !state_->busy; });
  }
  if (finished) {
    thread_.join();  // idle and told to stop: it leaves its loop at once
  } else {
    // It keeps its own share of the state and its own post function, and touches nothing else of ours.
    thread_.detach();
  }
  stopped_ = finished;
  return finished;
}

void CommandWorker::run(std::shared_ptr<State> state, PostToMain post_to_main) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    state->changed.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
    if (state->queue.empty()) return;  // stopping, and nothing left that has started
    Job job = std::move(state->queue.front());
    state->queue.pop_front();
    state->busy = true;
    lock.unlock();

    MainStep step = job();
    // Both go to the main thread together: the step runs there, and both are released there.
    post_to_main([job = std::move(job), step = std::move(step)] {
      if (step) step();
    });

    lock.lock();
    state->busy = false;
    state->changed.notify_all();
  }
}

}  // namespace veltrana::shell
