// Connections to the buses and UDisks2's client, each within a bound: a bus that accepts a connection and
// then never answers, or a UDisks2 that never replies, must not hold a command.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "linux_desktop.hpp"
#include "linux_udisks.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

template <class T>
struct Pending {
  GRef<T> result;
  bool finished = false;
};

void cancel(GCancellable*, gpointer cancellable) { g_cancellable_cancel(G_CANCELLABLE(cancellable)); }

gboolean cancel_once(gpointer cancellable) {
  g_cancellable_cancel(G_CANCELLABLE(cancellable));
  return G_SOURCE_REMOVE;
}

// Starts an asynchronous step with a cancellable that the bound, or the caller's cancellable, cancels,
// and runs the thread-default context until the step reports back: cancelled, it reports at once.
template <class T, class Start, class Finish>
GRef<T> run_bounded(int timeout_ms, GCancellable* outer, Start start, Finish finish) {
  g_autoptr(GMainContext) context = g_main_context_ref_thread_default();
  g_autoptr(GCancellable) bounded = g_cancellable_new();
  const gulong forwarded =
      outer != nullptr ? g_cancellable_connect(outer, G_CALLBACK(cancel), bounded, nullptr) : 0;
  g_autoptr(GSource) timeout = g_timeout_source_new(timeout_ms);
  g_source_set_callback(timeout, cancel_once, bounded, nullptr);
  g_source_attach(timeout, context);

  struct Step {
    Pending<T> pending;
    Finish finish;
  } step{{}, finish};
  start(
      bounded,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* step = static_cast<Step*>(data);
        step->pending.result = GRef<T>(step->finish(result));
        step->pending.finished = true;
      },
      &step);
  while (!step.pending.finished) g_main_context_iteration(context, TRUE);

  g_source_destroy(timeout);
  if (outer != nullptr) g_cancellable_disconnect(outer, forwarded);
  return std::move(step.pending.result);
}

}  // namespace

void Connection::close() {
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

Connection connect_to_bus(GBusType bus, GCancellable* cancellable) {
  // A connection of our own rather than GIO's shared one, which would keep the first address it saw.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, nullptr);
  if (address == nullptr) return Connection();
  // Made in this thread, with a timer of its own that cancels it: GIO would make it on a pool thread
  // that stays for the life of the process.
  g_autoptr(GCancellable) bounded = g_cancellable_new();
  const gulong forwarded =
      cancellable != nullptr ? g_cancellable_connect(cancellable, G_CALLBACK(cancel), bounded, nullptr) : 0;
  std::mutex mutex;
  std::condition_variable connected;
  bool finished = false;
  std::thread timer([&] {
    std::unique_lock lock(mutex);
    if (!connected.wait_for(lock, std::chrono::milliseconds(kConnectTimeoutMs), [&] { return finished; })) {
      g_cancellable_cancel(bounded);
    }
  });
  GRef<GDBusConnection> connection(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, bounded, nullptr));
  {
    const std::lock_guard lock(mutex);
    finished = true;
  }
  connected.notify_all();
  timer.join();
  if (cancellable != nullptr) g_cancellable_disconnect(cancellable, forwarded);
  return Connection(std::move(connection));
}

std::optional<Udisks> connect_to_udisks(GCancellable* cancellable) {
  Connection bus = connect_to_bus(G_BUS_TYPE_SYSTEM, cancellable);
  if (!bus) return std::nullopt;
  GRef<UDisksClient> client = run_bounded<UDisksClient>(
      kReadTimeoutMs, cancellable,
      [&](GCancellable* bounded, GAsyncReadyCallback done, gpointer data) {
        udisks_client_new_for_connection(bus.get(), bounded, done, data);
      },
      [](GAsyncResult* result) { return udisks_client_new_for_connection_finish(result, nullptr); });
  if (!client) return std::nullopt;
  return Udisks{std::move(bus), std::move(client)};
}

}  // namespace veltrana::volume::linux_host_detail
