#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/devices.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

struct stat;

namespace veltrana::volume {

// What the search for the logger's drive found.
struct VolumeInfo {
  bool present = false;
  std::optional<std::string> path;
  std::optional<std::string> label;
  std::uint32_t match_count = 0;
  bool ambiguous = false;
};

// {"present","path","label","matchCount","ambiguous"}, in that order.
nlohmann::ordered_json to_json(const VolumeInfo& info);

// One logger the host knows of, mounted or not.
struct DriveRecord {
  std::optional<std::string> path;  // its first mount point; none while it is not mounted
  bool mounted = false;
  // The block device ("/dev/sdb1"), and what the system knows of it; all none for a logger found only
  // in the mount roots (a file system the system's disk service does not know).
  std::optional<std::string> device;
  std::optional<std::string> drive_name;  // vendor and model
  std::optional<std::string> serial;
  std::optional<std::string> file_system_uuid;
  std::optional<std::uint64_t> size;  // in bytes
  bool can_mount = false;
  bool can_eject = false;
  // Mounted read-only, or a block device the system's disk service knows as read-only (a lock switch):
  // a write would fail. False when nothing says so.
  bool read_only = false;
};

// {"path","mounted","device","driveName","serial","fileSystemUuid","size","canMount","canEject","readOnly"},
// in that order.
nlohmann::ordered_json to_json(const DriveRecord& record);

// Announces changes of the device's loggers for as long as it lives. Inactive where the host cannot tell;
// then nothing is ever announced and the page keeps asking.
class DriveWatch {
 public:
  DriveWatch() = default;
  explicit DriveWatch(std::function<void()> stop) : stop_(std::move(stop)) {}
  DriveWatch(const DriveWatch&) = delete;
  DriveWatch& operator=(const DriveWatch&) = delete;
  DriveWatch(DriveWatch&& other) noexcept : stop_(std::exchange(other.stop_, nullptr)) {}
  DriveWatch& operator=(DriveWatch&& other) noexcept {
    if (this != &other) {
      stop();
      stop_ = std::exchange(other.stop_, nullptr);
    }
    return *this;
  }
  // No announcement is made once this returns.
  ~DriveWatch() { stop(); }

  bool active() const { return static_cast<bool>(stop_); }

 private:
  void stop() {
    if (auto stop = std::exchange(stop_, nullptr)) stop();
  }
  std::function<void()> stop_;
};

// How a host finds, writes, ejects and reveals drives; only the module (and its tests) look inside.
struct Host;

// The computer the drive commands run against. Callers look it up once and pass it on; copies share one
// host, which never changes once made.
class VolumeHost {
 public:
  // Not explicit: a host's values stand for the host wherever one is asked for.
  VolumeHost(Host host);
  const Host& shape() const { return *host_; }

 private:
  std::shared_ptr<const Host> host_;
};

// How often a host asks the system's disk service (UDisks2 on the system bus, where there is one).
enum class DiskServiceTries {
  // At every listing, mount and eject, on the one connection to the bus the host keeps: the window runs
  // for long, and the service may start meanwhile. Where no bus answers, or the service did not answer
  // in time, the host does without it for a while (30 s, growing to 10 min) rather than wait again at
  // every poll, and then tries again.
  every_call,
  // Until it does not answer once (no bus, or one that stalls); the rest of the run does without it, as
  // on a computer without one, rather than wait for it again at each step (a command-line run).
  until_unanswered,
};

// This computer's host: the one the shipped commands use. Copies share what it learnt of the disk
// service.
VolumeHost this_host(DiskServiceTries tries = DiskServiceTries::every_call);

// The logger models whose drives the host looks for: shipped_devices() for this computer's host.
std::span<const Device> known_devices(const VolumeHost& host);

// The commands, against the given host.
Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& host);
Status write_config_to_device(std::string_view device_id, std::string_view text, const VolumeHost& host);
Status eject_device_volume(std::string_view device_id, const VolumeHost& host);
Status reveal_path(std::string_view path, const VolumeHost& host);

// One of several loggers, named by its mount point as list_device_drives answers it (`path`), for writing
// to each logger in turn: the path is looked up again among the device's mounted loggers at the time of
// the call, and one that is not the mount point of a logger then is refused. The write and the eject are
// those of write_config_to_device and eject_device_volume.
Status write_config_to_drive(std::string_view device_id, std::string_view path, std::string_view text,
                             const VolumeHost& host);
Status eject_device_drive(std::string_view device_id, std::string_view path, const VolumeHost& host);

// The logger of the device mounted at `path` (as list_device_drives answers it), looked up once for a
// write and what is kept of it: its record and where the write goes come from one listing.
struct LoggerAt {
  std::string device_id;
  std::string path;
  // Its record as list_device_drives answers it; none where no mounted logger is at the path.
  std::optional<DriveRecord> record;
  // Where the write goes, or write_config_to_drive's refusal (an unknown device, no logger at the path
  // or two).
  Expected<std::filesystem::path> mount_point;
};
LoggerAt logger_at(std::string_view device_id, std::string_view path, const VolumeHost& host);
// write_config_to_drive to the logger as logger_at found it, without looking it up again: a drive that
// went since is told by the folder the write opens, as for write_config_to_drive.
Status write_config_to_logger(const LoggerAt& logger, std::string_view text, const VolumeHost& host);

// One file read from a logger's drive: its text (bytes that are not UTF-8 replaced by U+FFFD) and its
// modification time in whole seconds since the epoch, as a decimal number.
struct DriveFile {
  std::string text;
  std::string modified_at;
};

// What the logger's drive holds of the two files the logger speaks through: CONFIG.TXT, which it applies
// and then deletes, and INFO.TXT, which it writes once it has applied one. Each is none when absent.
struct DeviceFiles {
  std::optional<DriveFile> config;
  std::optional<DriveFile> info;
};

// {"config": {"text","modifiedAt"} | null, "info": {"text","modifiedAt"} | null}, in that order.
nlohmann::ordered_json to_json(const DeviceFiles& files);

// The largest file read from a drive; a larger one is refused, never cut short.
inline constexpr std::size_t largest_drive_file = 64 * 1024;

// Reads CONFIG.TXT and INFO.TXT at the root of the logger mounted at `path` (looked up now, as for
// write_config_to_drive), under the rules the write follows: no link followed, no FIFO waited on, only
// plain files on the drive itself, at most largest_drive_file bytes each. A file that breaks a rule fails
// the whole read with a sentence that names it.
Expected<DeviceFiles> read_device_files(std::string_view device_id, std::string_view path,
                                        const VolumeHost& host);

// The root folder of the logger mounted at `path` (looked up now, as for read_device_files), opened
// once, for a command that walks all of the drive's files (the copy of its recordings): every file is
// reached through this folder, and `holds` tells a file on the drive's own file system from one that a
// mount beneath put there. A drive that went since the lookup leaves its empty mount point behind,
// which the host's drive rule refuses here.
class DriveRoot {
 public:
  DriveRoot(VolumeHost host, UniqueFd root, std::optional<std::uint64_t> mount, std::uint64_t device)
      : host_(std::move(host)), root_(std::move(root)), mount_(mount), device_(device) {}
  int fd() const { return root_.get(); }
  // Whether the opened file (with its fstat) is on the drive itself.
  bool holds(int fd, const struct stat& status) const;
  // Whether the folder opened at the start still passes the host's drive rule (a pulled drive fails it).
  bool still_there() const;

 private:
  VolumeHost host_;
  UniqueFd root_;
  std::optional<std::uint64_t> mount_;
  std::uint64_t device_;
};
Expected<DriveRoot> open_drive_root(std::string_view device_id, std::string_view path,
                                    const VolumeHost& host);

// Every logger of the device, mounted or not, in a stable order (by device path; loggers known only
// from the mount roots after those, by path).
Expected<std::vector<DriveRecord>> list_device_drives(std::string_view device_id, const VolumeHost& host);
// Mounts one of the device's loggers, named by its block device, without asking the user anything;
// answers its mount point, or one sentence that says why not.
Expected<std::string> mount_device_drive(std::string_view device_id, std::string_view device,
                                         const VolumeHost& host);
// Calls `changed` (from a thread of the watcher's own) whenever one of the device's loggers appears, is
// mounted or unmounted, or goes.
DriveWatch watch_device_drives(std::string_view device_id, const VolumeHost& host,
                               std::function<void()> changed);

}  // namespace veltrana::volume
