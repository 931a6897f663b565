#pragma once

// UDisks2 for the Linux host, over D-Bus on the host's one connection to the system bus: the loggers it
// knows, their mount and eject, and the watch of their changes. Private to the Linux host files.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linux_desktop.hpp"
#include "volume/volume_host.hpp"

namespace veltrana::volume::linux_host_detail {

// How long reading what UDisks2 knows may take, once connected.
inline constexpr int kReadTimeoutMs = 10'000;

// How long the window's host does without the bus, or without a UDisks2 that did not answer in time,
// before it tries again: the first rest, and the longest one it grows to (doubled at each try that
// fails). The system bus and UDisks2 start with the computer and are back within moments of a restart;
// a computer without them stays so. A try every poll (1.5 s) would cost a stalled bus its bound at each
// poll; one in minutes still finds a service that was restarted.
inline constexpr std::chrono::seconds kFirstRest{30};
inline constexpr std::chrono::seconds kLongestRest{600};

// A call's answer: its value, or the error it failed with; neither when it was not made (no bus).
struct Reply {
  GRef<GVariant> value;
  GRef<GError> error;
};

// The system's disk service as one host sees it over its life, and the one state of the Linux host that
// changes: a single connection to the system bus, made at the first need (within kConnectTimeoutMs)
// and kept for every call of the host and its copies (GDBus serves one connection from any thread), and
// what the host learnt when the bus or UDisks2 did not answer. A host that stops asking
// (DiskServiceTries::until_unanswered, a command-line run) never tries again, not even to connect; the
// window's host rests for a while and then tries again (kFirstRest). Each host holds one; nothing of it
// is the process's. Safe to use from any thread.
class DiskService {
 public:
  explicit DiskService(DiskServiceTries tries) : tries_(tries) {}
  DiskService(const DiskService&) = delete;
  DiskService& operator=(const DiskService&) = delete;

  // A new reference to the connection, made now when there is none (or the bus closed it); none without
  // a try while the service is taken as absent, and none when no bus answers within the bound or
  // `cancellable` is cancelled first.
  GRef<GDBusConnection> bus(GCancellable* cancellable = nullptr);

  // Calls UDisks2's method on the object, within `timeout_ms` (GDBus's own timeout: no thread waits for
  // it). A call UDisks2 does not answer (no such service, no reply in time, the bus gone) counts as the
  // service not answering; one it refuses does not. `parameters` may be floating.
  Reply call(const std::string& object, const char* interface, const char* method, GVariant* parameters,
             const GVariantType* reply_type, int timeout_ms, GCancellable* cancellable = nullptr);

 private:
  // Whether the service is taken as absent now; the caller holds the lock.
  bool resting(std::chrono::steady_clock::time_point now) const;
  // Takes the service as absent from now on: for good, or for the next rest.
  void rest(bool costly);

  const DiskServiceTries tries_;
  std::mutex mutex_;
  std::optional<Connection> bus_;
  std::optional<std::chrono::steady_clock::time_point> rest_until_;
  std::chrono::seconds next_rest_ = kFirstRest;
};

// UDisks2's objects as one reading of them (ObjectManager.GetManagedObjects) tells them: what the listing
// and the eject look at, always current, at the cost of one call.
class UdisksObjects {
 public:
  // Reads them now; none when UDisks2 does not answer within kReadTimeoutMs.
  static std::optional<UdisksObjects> read(DiskService& service);

  // Every object's path, in the order UDisks2 gave them.
  const std::vector<std::string>& paths() const { return paths_; }
  // The properties (a{sv}) of the object's interface; none when the object has no such interface.
  GRef<GVariant> properties(const std::string& object, const char* interface) const;

 private:
  explicit UdisksObjects(GRef<GVariant> objects);

  GRef<GVariant> objects_;  // a{oa{sa{sv}}}
  std::vector<std::string> paths_;
};

// One property of an interface's properties, read as UDisks2 types it; none when it is absent or of
// another type. A text (s or o) or a byte string (ay, without its closing NUL).
std::optional<std::string> text_property(GVariant* properties, const char* name);
std::optional<std::string> byte_string_property(GVariant* properties, const char* name);
std::vector<std::string> byte_strings_property(GVariant* properties, const char* name);  // aay
bool bool_property(GVariant* properties, const char* name);                              // false if absent
std::uint64_t uint64_property(GVariant* properties, const char* name);                   // 0 if absent

// The options of every call that may ask for authorisation: never wait for a password dialog that no one
// may be there to answer. A floating value, taken by the call it is passed to.
GVariant* no_interaction_options();

// The block devices whose file system UDisks2 knows under the label, mounted or not, with what it knows
// of them, from one reading of its objects; none when UDisks2 does not answer.
std::vector<FoundDrive> udisks_drives(std::string_view label, DiskService& service);

// Mounts the drive's file system through UDisks2 (Filesystem.Mount, never asking the user anything) and
// returns where it went: a drive mounted meanwhile answers with its mount point.
Expected<std::filesystem::path> udisks_mount(const FoundDrive& drive, DiskService& service);

// Unmounts the file system mounted at the path through UDisks2 and makes its drive safe to unplug.
Status udisks_eject(const std::string& path, DiskService& service);

// Calls `changed` from a thread of its own whenever the mount table or UDisks2's block devices change,
// bursts within a few milliseconds once. The function returned stops it (never from `changed`); none
// when the mount table cannot be watched. UDisks2 is watched on the service's connection.
std::function<void()> watch_drives_and_mounts(std::shared_ptr<DiskService> service,
                                              std::function<void()> changed);

}  // namespace veltrana::volume::linux_host_detail
