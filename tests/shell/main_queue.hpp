#pragma once

// The main thread's loop as the shell tests run it: what the command workers post waits here until the
// test thread, standing in for the main thread, runs it. And a gate that holds a job like a slow drive.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>

#include "shell/command_worker.hpp"

namespace veltrana::shell::testing {

class MainQueue {
 public:
  CommandWorker::PostToMain poster() {
    return [this](std::function<void()> task) {
      // Notified under the lock: a test may end as soon as it sees the task, while a worker thread that
      // was left behind is still here.
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      posted_.notify_all();
    };
  }

  // Waits until `count` tasks are waiting; false when they do not come within a generous time.
  bool wait_posted(std::size_t count) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, std::chrono::seconds(10), [&] { return tasks_.size() >= count; });
  }

  // Runs the next `count` posted tasks here, in order, each released before the next runs.
  bool run(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!wait_posted(1)) return false;
      std::function<void()> task;
      {
        const std::lock_guard lock(mutex_);
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
    return true;
  }

  std::size_t waiting() {
    const std::lock_guard lock(mutex_);
    return tasks_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

// A job that holds until the test lets it go: the slow drive. Every wait is bounded, so a fault cannot
// hang the suite.
struct Gate {
  std::promise<void> open_promise;
  std::shared_future<void> opened = open_promise.get_future().share();
  void open() { open_promise.set_value(); }
  bool wait() const { return opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
};

}  // namespace veltrana::shell::testing
