#pragma once

// A thread the program's commands run on, so that a slow drive never holds the window: one request at a
// time, in the order the page sent them. Whatever the main thread must do with a result (settle the
// page's promise, open a dialog) goes back to it through the host's "post to the main thread". Host
// neutral: the GTK backend posts through GLib's default main context, a test through its own queue.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace veltrana::shell {

class CommandWorker {
 public:
  // What the main thread does with a job's result.
  using MainStep = std::function<void()>;
  // Runs on the worker's thread and returns the step for the main thread. A job and its step are both
  // destroyed on the main thread: they may hold what only that thread may release (the web view's
  // reply objects).
  using Job = std::function<MainStep()>;
  // Has the task run on the main thread, later; safe to call from any thread.
  using PostToMain = std::function<void(std::function<void()> task)>;

  explicit CommandWorker(PostToMain post_to_main);
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;
  // Stops as stop(std::chrono::milliseconds::zero()) does, unless it was stopped already.
  ~CommandWorker();

  // Queues a job behind the earlier ones. Called on the main thread; after stop, the job is dropped.
  void submit(Job job);

  // Takes no more jobs and drops the queued ones that have not started; they are released here. The job
  // under way, if any, goes on. Called on the main thread.
  void close();

  // Closes, then lets the job under way (a write to the drive, say) finish: waits for it until
  // `deadline`. Returns whether it finished; when it did not, the thread is left to end on its own, so
  // the window's thread never hangs on a drive that stopped answering. A thread stuck in the kernel on
  // such a drive cannot be ended from user space: it ends, and lets the process end, only when the
  // system gives up on that call. Called on the main thread.
  bool stop_by(std::chrono::steady_clock::time_point deadline);
  bool stop(std::chrono::milliseconds bound) { return stop_by(std::chrono::steady_clock::now() + bound); }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Job> queue;
    bool stopping = false;
    bool busy = false;  // a job is under way (or its step is being posted)
  };

  static void run(std::shared_ptr<State> state, PostToMain post_to_main);

  std::shared_ptr<State> state_;
  std::thread thread_;
  std::optional<bool> stopped_;  // once stopped: whether the last job finished in time
};

}  // namespace veltrana::shell
