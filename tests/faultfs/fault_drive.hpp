#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/rule.hpp"

namespace veltrana::faultfs {

// The sentences the program gives for the errors this drive injects most, as the tests expect them.
inline const std::string eio = "Input/output error (os error 5)";
inline const std::string enospc = "No space left on device (os error 28)";
inline const std::string erofs = "Read-only file system (os error 30)";
inline const std::string enodev = "No such device (os error 19)";

// A drive for tests that must be slow or fail on command: the faultfs daemon passes a backing directory
// through to a mount point, in the caller's mount namespace, so create it after entering a private one.
// While it lives, rules decide which operation on which file fails, stops short or waits, and the
// backing directory shows what really reached the drive. When it goes it stops the daemon (by pid),
// reaps it and makes sure nothing is mounted at the mount point, on every path.
// Failures of the test harness itself throw std::runtime_error with the reason.
class FaultDrive {
 public:
  // Why no fault drive can be mounted here (no daemon binary, no /dev/fuse, a kernel that refuses FUSE
  // in this namespace), or nothing. Probes once, by mounting and unmounting an empty FUSE file system,
  // so call it only inside the private mount namespace.
  static const std::optional<std::string>& why_unavailable();
  static std::filesystem::path daemon_binary();

  // Mounts `backing` at `mount_point` (both existing directories) with `rules` in place from the start.
  FaultDrive(const std::filesystem::path& backing, const std::filesystem::path& mount_point,
             const std::vector<Rule>& rules = {});
  FaultDrive(const FaultDrive&) = delete;
  FaultDrive& operator=(const FaultDrive&) = delete;
  ~FaultDrive();

  const std::filesystem::path& mount_point() const { return mount_point_; }
  const std::filesystem::path& backing() const { return backing_; }
  const std::filesystem::path& control_socket() const { return control_socket_; }
  pid_t daemon_pid() const { return pid_; }

  // A file on the drive, seen through the mount.
  std::filesystem::path on_drive(std::string_view relative) const { return mount_point_ / relative; }
  // The bytes of a file as they reached the backing directory, or nothing when there is no such file.
  std::optional<std::string> read_backing(std::string_view relative) const;

  // Adds a rule and returns its id.
  int add(const Rule& rule);
  // How often the rule fired.
  std::uint64_t fired(int rule_id);
  // Waits until the rule has fired (held or failed an operation), for 10 s at the most; whether it did.
  bool wait_fired(int rule_id);
  // How often `op` reached the drive for `path` (relative, "." for the root), whatever the rules.
  std::uint64_t count(Op op, std::string_view path);
  // Drops every rule and releases operations held by a delay.
  void clear();
  // Pulls the cable now: every later operation fails with `error` and the mount goes away.
  void vanish(int error = EIO);
  // Whether this drive (not another mounted there since) is still mounted at the mount point.
  bool mounted() const;

  // Sends one control line and returns the daemon's reply line ("ok ..." or "error: ...").
  std::string send(std::string_view command);

 private:
  void start(const std::vector<Rule>& rules);
  void shut_down();
  std::string call(std::string_view command);  // the reply after "ok", or throws with the daemon's error

  std::filesystem::path backing_;
  std::filesystem::path mount_point_;
  std::filesystem::path socket_folder_;
  std::filesystem::path control_socket_;
  pid_t pid_ = -1;
  std::optional<std::string> device_;  // the mount's "major:minor", which tells it from a later mount there
};

// The "major:minor" of the faultfs drive mounted at `path` in this process's mount namespace (the one on
// top, where several are stacked), or nothing.
std::optional<std::string> faultfs_device_at(const std::filesystem::path& path);
bool faultfs_mounted_at(const std::filesystem::path& path);

// Enters the private mount namespace that a fault drive must be made in, and says why a test of it has to
// be skipped here (no namespace, no FUSE), or nothing.
inline std::optional<std::string> why_no_fault_drive() {
  if (const auto& problem = fixtures::enter_private_mount_namespace()) {
    return "The fault drive needs a private mount namespace, not available here: " + *problem;
  }
  if (const auto& problem = FaultDrive::why_unavailable()) return "No FUSE here: " + *problem;
  return std::nullopt;
}

}  // namespace veltrana::faultfs
