#pragma once

// UDisks2 for the Linux host: its client on a connection of our own, made within a bound; the loggers it
// knows, their mount, and the watch of their changes. Private to the Linux host files.

#include <udisks/udisks.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "linux_desktop.hpp"
#include "volume/volume_host.hpp"

namespace veltrana::volume::linux_host_detail {

// How long reading what UDisks2 knows may take, once connected.
inline constexpr int kReadTimeoutMs = 10'000;

// The client goes before its connection (members go in reverse order).
struct Udisks {
  Connection bus;
  GRef<UDisksClient> client;
};

// Whether UDisks2 failed to answer once, for a host that then stops asking (a command-line run); each such
// host keeps one, shared by its calls. Safe to use from any thread.
class UnansweredService {
 public:
  bool seen() const { return seen_.load(); }
  void remember() { seen_.store(true); }

 private:
  std::atomic<bool> seen_ = false;
};

// UDisks2 on the system bus with what it knows read, or none when no bus or no UDisks2 answers within
// kConnectTimeoutMs (the connection) and kReadTimeoutMs (the reading) or `cancellable` is cancelled first.
// With `unanswered`, none without trying once UDisks2 has not answered, and a failure now is remembered
// there. Its signals go to the calling thread's thread-default context: call it within
// with_thread_context, or on a thread whose context is its own.
std::optional<Udisks> connect_to_udisks(GCancellable* cancellable = nullptr,
                                        UnansweredService* unanswered = nullptr);

// The options of every call that may ask for authorisation: never wait for a password dialog that no one
// may be there to answer. A floating value, taken by the call it is passed to.
GVariant* no_interaction_options();

// Sets how long each call through the object's interface proxy may take.
template <class Proxy>
void set_call_timeout(Proxy* proxy, int timeout_ms) {
  g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(proxy), timeout_ms);
}

// The block devices whose file system UDisks2 knows under the label, mounted or not, with what it knows
// of them; none when UDisks2 does not answer (`unanswered` as for connect_to_udisks).
std::vector<FoundDrive> udisks_drives(std::string_view label, UnansweredService* unanswered = nullptr);

// Mounts the drive's file system through UDisks2 (Filesystem.Mount, never asking the user anything) and
// returns where it went: a drive mounted meanwhile answers with its mount point.
Expected<std::filesystem::path> udisks_mount(const FoundDrive& drive,
                                             UnansweredService* unanswered = nullptr);

// Calls `changed` from a thread of its own whenever the mount table or UDisks2's block devices change,
// bursts within a few milliseconds once. The function returned stops it (never from `changed`); none
// when the mount table cannot be watched.
std::function<void()> watch_drives_and_mounts(std::function<void()> changed);

}  // namespace veltrana::volume::linux_host_detail
