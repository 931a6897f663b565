#pragma once

// The parts of the Linux host that talk to the desktop's services, and the sentences they fail with.
// Private to the Linux host files.

#include <gio/gio.h>

#include <string>
#include <string_view>

#include "support/gref.hpp"
#include "support/result.hpp"
#include "support/translate.hpp"

namespace veltrana::volume::linux_host_detail {

// Linux's sentences: the ones of macOS with the file manager in place of Finder, and one for a drive that
// cannot be unmounted because a program still uses it.
// Marked for the catalogue, and translated where they are said.
inline constexpr const char* kEjectFailed =
    N_("Could not eject automatically. In your file manager, eject the volume manually.");
inline constexpr const char* kRevealFailed = N_("Could not reveal path in the file manager.");
inline constexpr const char* kDriveBusy =
    N_("Could not eject: a program still has a file open on the drive. Close it, then eject again.");

// A connection of our own, closed when it goes, so that nothing outlives the command.
class Connection {
 public:
  Connection() = default;
  explicit Connection(GRef<GDBusConnection> bus) : bus_(std::move(bus)) {}
  Connection(Connection&&) = default;
  Connection& operator=(Connection&&) = delete;
  ~Connection() { close(); }

  GDBusConnection* get() const { return bus_.get(); }
  explicit operator bool() const { return bus_ != nullptr; }

 private:
  void close();

  GRef<GDBusConnection> bus_;
};

// Runs `body` with a main context of its own as the calling thread's thread-default: GDBus then delivers
// the body's replies and signals there, never on the window's main loop. What is still queued on the
// context when the body returns runs before the context goes.
template <class Body>
auto with_thread_context(Body&& body) {
  g_autoptr(GMainContext) context = g_main_context_new();
  g_main_context_push_thread_default(context);
  struct Pop {
    GMainContext* context;
    ~Pop() {
      while (g_main_context_iteration(context, FALSE)) {
      }
      g_main_context_pop_thread_default(context);
    }
  } pop{context};
  return body(context);
}

// How long connecting to a bus may take: a bus that accepts the connection and then never answers is
// given up after this.
inline constexpr int kConnectTimeoutMs = 5'000;

// A new connection to the system or the session bus (DBUS_SYSTEM_BUS_ADDRESS and
// DBUS_SESSION_BUS_ADDRESS name other ones), or none when no bus answers within kConnectTimeoutMs or
// `cancellable` is cancelled first. The wait needs no thread of its own: a timer on a main context of
// the calling thread cancels it.
Connection connect_to_bus(GBusType bus, GCancellable* cancellable = nullptr);

// Shows the path in the file manager (FileManager1), else opens it with the default handler for folders.
Status desktop_reveal(const std::string& path);

}  // namespace veltrana::volume::linux_host_detail
