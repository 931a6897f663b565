#pragma once

// The shape of a host: everything the drive commands ask of the computer they run on. Each host file
// fills one in (host_linux.cpp, host_macos.cpp); tests fill in their own, with their own mount roots.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/devices.hpp"
#include "support/result.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {

// Which entries of a mount root are the drive.
enum class DriveRule {
  // Every matching directory: the root holds only mounts (macOS's /Volumes).
  any_directory,
  // Only a directory with a file system mounted on it (or on its link's target): an empty folder left
  // behind in /media after the drive went is not the drive.
  mounted_file_system,
};

// What the system's disk service knows of a drive; all none for one found only in the mount roots.
struct DriveIdentity {
  std::optional<std::string> device;      // the block device, "/dev/sdb1"
  std::optional<std::string> drive_name;  // vendor and model
  std::optional<std::string> serial;
  std::optional<std::string> file_system_uuid;
  std::optional<std::uint64_t> size;  // in bytes

  friend bool operator==(const DriveIdentity&, const DriveIdentity&) = default;
};

// A drive a host found under the device's label.
struct FoundDrive {
  // Where its file system is mounted (the first mount point). Scanning the mount roots finds only mounted
  // drives; a source that knows drives before they are mounted (UDisks2) leaves it empty for those, and
  // the host's `mount` mounts them when a command needs the files.
  std::optional<std::filesystem::path> mount_point;
  // What the source calls the drive, so that it can mount it (UDisks2: the block device's object path);
  // empty for drives found in the mount roots.
  std::string source_object{};
  DriveIdentity identity{};
  // Every place its file system is mounted, the first one included; a mount found in the roots at any
  // of them is this drive again.
  std::vector<std::filesystem::path> mount_points{};
  // Whether the host's eject can take this drive once it is mounted.
  bool ejectable = true;
  // Whether the source knows the device as read-only (UDisks2's Block.ReadOnly), mounted or not; how
  // each mount point is mounted is read when the drive's record is made.
  bool read_only = false;
};

// Whether an entry's name or a file system's label names the drive labelled `label`: equal once both
// are trimmed of white space, with ASCII letters folded and nothing else.
bool name_matches_label(std::string_view name, std::string_view label);

namespace detail {
// name_matches_label for any bytes: both made valid UTF-8 (bytes that are not replaced by U+FFFD) and
// trimmed of Unicode white space. name_matches_label answers the same for every name, faster for ASCII.
bool unicode_name_matches_label(std::string_view name, std::string_view label);
}  // namespace detail

struct Host;

// The drives labelled `label`, in an order that stays the same from one call to the next.
using DriveSource = std::function<std::vector<FoundDrive>(const Host& host, std::string_view label)>;

// Mounts a drive found unmounted and returns its mount point, or the host's sentence.
using MountStep = std::function<Expected<std::filesystem::path>(const FoundDrive& drive)>;

// Called whenever a drive appears or goes, from whatever thread the source runs on.
using DrivesChanged = std::function<void()>;
// Starts announcing changes; the function returned stops it (and none is called after it returns).
using Subscribe = std::function<std::function<void()>(DrivesChanged changed)>;

// One of a host's actions on a path (eject the drive mounted there, show it in the file manager); a
// failure carries the host's own sentence.
using PathAction = std::function<Status(const std::string& path)>;

// The entries of the host's mount roots (each root in turn, its entries in listing order) whose name,
// trimmed of white space, equals the label with ASCII letters folded, that are directories (links
// followed) and that pass the host's drive rule. A root that cannot be listed contributes nothing.
std::vector<std::filesystem::path> find_all_matching_volumes(std::string_view label, const Host& host);

// find_all_matching_volumes as a drive source: the one every host uses now.
std::vector<FoundDrive> scan_mount_roots(const Host& host, std::string_view label);

struct Host {
  // The logger models whose drives this host looks for, by their labels. Tests add models of their own.
  std::span<const Device> devices = shipped_devices();

  // Where the host mounts removable drives and which of their entries count (for scan_mount_roots, and
  // for the folder a write opens).
  std::vector<std::filesystem::path> mount_roots;
  DriveRule drive_rule = DriveRule::any_directory;

  // How the host lists drives. Linux's lists the block devices UDisks2 knows under the label, mounted or
  // not, together with the mounts in the roots that UDisks2 does not know.
  DriveSource list_drives = scan_mount_roots;
  // Empty where every drive found is mounted already (the mount roots). A UDisks2 source mounts the
  // block device (Filesystem.Mount) and returns where it went.
  MountStep mount = nullptr;
  // Empty where the host cannot tell (the page then keeps asking). Linux's watches UDisks2's objects and
  // the mount table.
  Subscribe watch_drives = nullptr;

  // Eject the drive mounted at the path; show the path in the file manager.
  PathAction eject;
  PathAction reveal;

  // Whether a file system is mounted on the directory (or on its link's target), so that it is a drive
  // and not a folder left behind.
  std::function<bool(const std::filesystem::path& directory)> has_file_system_mounted;
  // Whether the opened folder is the root of a mounted file system. A path can change its meaning between
  // a look and an open (a drive detached in between leaves its empty mount point, a folder of the
  // computer's own disk); a descriptor cannot.
  std::function<bool(int directory)> is_mount_root;
  // The mount that holds the open file, where the host names mounts (Linux 5.8 and later).
  std::function<std::optional<std::uint64_t>(int fd)> mount_id_of;
  // Forces the file's data and metadata onto the medium, not only into the drive's cache.
  std::function<Status(int fd)> full_flush;
  // The same for a folder's entries (a rename in it). A file system that cannot flush a folder at all has
  // nothing to flush; a flush that failed is never tried again, since a second one can succeed with the
  // data lost.
  std::function<Status(int folder)> full_flush_folder;
};

// One argument of a program call.
struct ProgramArgument {
  enum class Kind {
    literal,  // `text` as it is
    path,     // the path as text; one that begins with "-" goes as "./" + path, never as an option
  };
  Kind kind = Kind::literal;
  std::string text;

  friend bool operator==(const ProgramArgument&, const ProgramArgument&) = default;
};

// A program and its arguments; the first element names the program, which is found through PATH.
using ProgramCall = std::vector<ProgramArgument>;

// The programs a host uses to eject a volume and to show a path in its file manager, and the sentences
// it fails with. Each sequence is tried in order: the first call that ends with status 0 is a success, a
// call that cannot be started ends the sequence with the system's error text, and when every call ends
// with another status the command fails with the table's sentence.
struct ProgramTable {
  std::vector<ProgramCall> eject;
  std::vector<ProgramCall> reveal;
  std::string eject_failed;
  std::string reveal_failed;

  friend bool operator==(const ProgramTable&, const ProgramTable&) = default;
};

// A host action that runs the calls as a ProgramTable says, failing with `failure_message`.
PathAction program_sequence(std::vector<ProgramCall> calls, std::string failure_message);

}  // namespace veltrana::volume
