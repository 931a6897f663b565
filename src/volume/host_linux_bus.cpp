// Connections to the buses and the calls to UDisks2, each within a bound: a bus that accepts a connection
// and then never answers, or a UDisks2 that never replies, must not hold a command. No bound needs a
// thread of its own: a connection is waited for on a main context of the calling thread with a timer
// there, and a call carries GDBus's own timeout.
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <utility>

#include "linux_desktop.hpp"
#include "linux_udisks.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

constexpr const char* kUdisksName = "org.freedesktop.UDisks2";

struct Connecting {
  GDBusConnection* connection = nullptr;
  bool finished = false;
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* connecting = static_cast<Connecting*>(data);
  connecting->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  connecting->finished = true;
}

// GDBus makes the connection (its socket and the bus's authentication, each cancellable) on one of
// GLib's own worker threads and answers on this thread's context, where a timer cancels it at the
// bound. The answer is always waited for: once cancelled it comes at once, and nothing is left to
// answer into a context that has gone.
GRef<GDBusConnection> connect_within_bound(const char* address, GCancellable* outer) {
  return with_thread_context([&](GMainContext* context) {
    g_autoptr(GCancellable) bounded = g_cancellable_new();
    const auto forward = +[](GCancellable*, gpointer target) { g_cancellable_cancel(G_CANCELLABLE(target)); };
    const gulong forwarded =
        outer != nullptr ? g_cancellable_connect(outer, G_CALLBACK(forward), bounded, nullptr) : 0;
    Connecting connecting;
    g_dbus_connection_new_for_address(
        address,
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, bounded, on_connected, &connecting);
    g_autoptr(GSource) timer = g_timeout_source_new(kConnectTimeoutMs);
    g_source_set_callback(
        timer,
        +[](gpointer target) {
          g_cancellable_cancel(G_CANCELLABLE(target));
          return G_SOURCE_REMOVE;
        },
        bounded, nullptr);
    g_source_attach(timer, context);
    while (!connecting.finished) g_main_context_iteration(context, TRUE);
    g_source_destroy(timer);
    if (outer != nullptr) g_cancellable_disconnect(outer, forwarded);
    return GRef<GDBusConnection>(connecting.connection);
  });
}

// Whether the failed call says nothing came back from UDisks2, rather than that it refused.
bool unanswered(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_DISCONNECTED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_FAILED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND);
}

// A wait for an answer that did not come, as opposed to a quick "no such service".
bool costly(const GError* error) {
  return g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT);
}

bool cancelled(GCancellable* cancellable) {
  return cancellable != nullptr && g_cancellable_is_cancelled(cancellable);
}

}  // namespace

void Connection::close() {
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

Connection connect_to_bus(GBusType bus, GCancellable* cancellable) {
  // A connection of our own rather than GIO's shared one, which would keep the first address it saw.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, nullptr);
  if (address == nullptr) return Connection();
  return Connection(connect_within_bound(address, cancellable));
}

bool DiskService::resting(std::chrono::steady_clock::time_point now) const {
  return rest_until_ && now < *rest_until_;
}

void DiskService::rest(bool costly_wait) {
  if (tries_ == DiskServiceTries::until_unanswered) {
    rest_until_ = std::chrono::steady_clock::time_point::max();
    return;
  }
  // A quick "not there" is asked again at the next call; only a wait that cost the bound is rested from.
  if (!costly_wait) return;
  rest_until_ = std::chrono::steady_clock::now() + next_rest_;
  next_rest_ = std::min(next_rest_ * 2, kLongestRest);
}

GRef<GDBusConnection> DiskService::bus(GCancellable* cancellable) {
  const std::lock_guard lock(mutex_);
  if (bus_ && g_dbus_connection_is_closed(bus_->get())) bus_.reset();
  if (!bus_) {
    if (resting(std::chrono::steady_clock::now())) return nullptr;
    Connection connected = connect_to_bus(G_BUS_TYPE_SYSTEM, cancellable);
    if (!connected) {
      // A caller that stopped waiting (a watch that ends) says nothing of the bus. A bus that is not
      // there answers at once, yet a computer without one stays without: it is rested from as well.
      if (!cancelled(cancellable)) rest(true);
      return nullptr;
    }
    bus_.emplace(std::move(connected));
    rest_until_.reset();
    next_rest_ = kFirstRest;
  }
  return g_ref_to(bus_->get());
}

Reply DiskService::call(const std::string& object, const char* interface, const char* method,
                        GVariant* parameters, const GVariantType* reply_type, int timeout_ms,
                        GCancellable* cancellable) {
  // Taken here, so that a call that is not made lets it go as one that is.
  g_autoptr(GVariant) taken = parameters != nullptr ? g_variant_ref_sink(parameters) : nullptr;
  {
    const std::lock_guard lock(mutex_);
    if (resting(std::chrono::steady_clock::now())) return {};
  }
  const GRef<GDBusConnection> connection = bus(cancellable);
  if (!connection) return {};
  GError* error = nullptr;
  Reply reply{GRef<GVariant>(g_dbus_connection_call_sync(
                  connection.get(), kUdisksName, object.c_str(), interface, method, taken, reply_type,
                  G_DBUS_CALL_FLAGS_NONE, timeout_ms, cancellable, &error)),
              GRef<GError>(error)};
  if (reply.error && unanswered(reply.error.get()) && !cancelled(cancellable)) {
    const std::lock_guard lock(mutex_);
    rest(costly(reply.error.get()));
  }
  return reply;
}

}  // namespace veltrana::volume::linux_host_detail
