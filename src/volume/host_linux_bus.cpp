// Connections to the buses and UDisks2's client, each within a bound: a bus that accepts a connection and
// then never answers, or a UDisks2 that never replies, must not hold a command.
#include <glib.h>

#include <chrono>
#include <optional>
#include <utility>

#include "linux_desktop.hpp"
#include "linux_udisks.hpp"
#include "support/cancel_after.hpp"

namespace veltrana::volume::linux_host_detail {

void Connection::close() {
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

Connection connect_to_bus(GBusType bus, GCancellable* cancellable) {
  // A connection of our own rather than GIO's shared one, which would keep the first address it saw.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, nullptr);
  if (address == nullptr) return Connection();
  // Made in this thread, with a timer of its own that cancels it: GIO would make it on a pool thread
  // that stays for the life of the process.
  GRef<GDBusConnection> connection =
      cancel_after(std::chrono::milliseconds(kConnectTimeoutMs), cancellable, [&](GCancellable* bounded) {
        return GRef<GDBusConnection>(g_dbus_connection_new_for_address_sync(
            address,
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, bounded, nullptr));
      });
  return Connection(std::move(connection));
}

std::optional<Udisks> connect_to_udisks(GCancellable* cancellable, UnansweredService* unanswered) {
  if (unanswered != nullptr && unanswered->seen()) return std::nullopt;
  // A caller that stopped waiting (a watch that ends) says nothing of the service.
  const auto no_answer = [&] {
    if (unanswered != nullptr && (cancellable == nullptr || !g_cancellable_is_cancelled(cancellable))) {
      unanswered->remember();
    }
    return std::nullopt;
  };
  Connection bus = connect_to_bus(G_BUS_TYPE_SYSTEM, cancellable);
  if (!bus) return no_answer();
  // Initialised on this thread: the client's object manager then delivers its signals to this thread's
  // thread-default context. The library's asynchronous constructor initialises it on a pool thread, whose
  // signals would go to the default context, the window's main loop, and could arrive there after the
  // client has gone with the command that made it.
  GRef<UDisksClient> client =
      cancel_after(std::chrono::milliseconds(kReadTimeoutMs), cancellable, [&](GCancellable* bounded) {
        return GRef<UDisksClient>(static_cast<UDisksClient*>(
            g_initable_new(UDISKS_TYPE_CLIENT, bounded, nullptr, "bus-connection", bus.get(), nullptr)));
      });
  if (!client) return no_answer();
  return Udisks{std::move(bus), std::move(client)};
}

}  // namespace veltrana::volume::linux_host_detail
