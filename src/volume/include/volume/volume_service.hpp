#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

namespace veltrana::volume {

// The error of every device command: one sentence for the user.
using VolumeError = Failure;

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

// The commands, with this host's mount roots and programs.
Expected<VolumeInfo> find_device_volume(std::string_view device_id);
Status write_config_to_device(std::string_view device_id, std::string_view text);
Status eject_device_volume(std::string_view device_id);
Status reveal_path(std::string_view path);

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

// `diskutil eject PATH`; `open -R PATH`, then `open PATH`; the sentences name Finder.
ProgramTable macos_programs();

// Which entries of a mount root are the drive.
enum class DriveRule {
  // Every matching directory: the root holds only mounts (macOS's /Volumes).
  any_directory,
  // Only a directory with a file system mounted on it (or on its link's target): an empty folder left
  // behind in /media after the drive went is not the drive.
  mounted_file_system,
};

// One of a host's actions on a path (eject the drive mounted there, show it in the file manager); a
// failure carries the host's own sentence.
using PathAction = std::function<Status(const std::string& path)>;

// Where a host mounts removable volumes, which of their entries count, and how it ejects and reveals.
struct VolumeHost {
  std::vector<std::filesystem::path> mount_roots;
  DriveRule drive_rule = DriveRule::any_directory;
  PathAction eject;
  PathAction reveal;
};

// macOS's rule and programs, under the given roots (runs anywhere: it only starts programs).
VolumeHost macos_host(std::vector<std::filesystem::path> mount_roots);
// Linux (built on Linux only), under the given roots: only mounted file systems count, eject goes to UDisks2
// on the system bus (DBUS_SYSTEM_BUS_ADDRESS names another bus), reveal to the file manager's FileManager1 on
// the session bus, else to the desktop's default handler for folders.
VolumeHost linux_host(std::vector<std::filesystem::path> mount_roots);

// This host's values: the ones the shipped commands use.
VolumeHost this_host();

// The entries of the mount roots (each root in turn, its entries in listing order) whose name, trimmed
// of white space, equals the label with ASCII letters folded, that are directories (links followed) and
// that pass the rule. A root that cannot be listed contributes nothing.
std::vector<std::filesystem::path> find_all_matching_volumes(
    std::string_view label, const std::vector<std::filesystem::path>& mount_roots, DriveRule rule);

// The commands against the given host values.
Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& host);
Status write_config_to_device(std::string_view device_id, std::string_view text, const VolumeHost& host);
Status eject_device_volume(std::string_view device_id, const VolumeHost& host);
Status reveal_path(std::string_view path, const VolumeHost& host);

}  // namespace veltrana::volume
