#pragma once

// A blocking GIO step held to a bound: a service that accepts a connection and then never answers must
// not hold the caller for ever.

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veltrana {

// Runs `step` on this thread with a cancellable that a timer of its own cancels after `bound`, as does
// the caller's `outer` cancellable (none: only the timer). The step runs here, not on a pool thread, so
// whatever it sets up takes this thread's thread-default context, and no thread is left behind waiting
// on the service. Returns what the step returns.
template <class Step>
auto cancel_after(std::chrono::milliseconds bound, GCancellable* outer, Step step) {
  g_autoptr(GCancellable) bounded = g_cancellable_new();
  const auto forward = +[](GCancellable*, gpointer target) { g_cancellable_cancel(G_CANCELLABLE(target)); };
  const gulong forwarded =
      outer != nullptr ? g_cancellable_connect(outer, G_CALLBACK(forward), bounded, nullptr) : 0;
  std::mutex mutex;
  std::condition_variable ended;
  bool finished = false;
  std::thread timer([&] {
    std::unique_lock lock(mutex);
    if (!ended.wait_for(lock, bound, [&] { return finished; })) g_cancellable_cancel(bounded);
  });
  auto result = step(bounded);
  {
    const std::lock_guard lock(mutex);
    finished = true;
  }
  ended.notify_all();
  timer.join();
  if (outer != nullptr) g_cancellable_disconnect(outer, forwarded);
  return result;
}

}  // namespace veltrana
