#pragma once

#include <cstdint>
#include <filesystem>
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
    literal,         // `text` as it is
    path,            // the path as text; one that begins with "-" goes as "./" + path, never as an option
    file_uri_array,  // GVariant text of a one-element string array holding the path's file:// URI
  };
  Kind kind = Kind::literal;
  std::string text;

  friend bool operator==(const ProgramArgument&, const ProgramArgument&) = default;
};

// A program and its arguments; the first element names the program, which is found through PATH.
using ProgramCall = std::vector<ProgramArgument>;

// The programs a host uses to eject a volume and to show a path in its file manager. Each sequence is
// tried in order: the first call that ends with status 0 is a success, a call that cannot be started ends
// the sequence with the system's error text, and when every call ends with another status the command
// fails with its own sentence.
struct ProgramTable {
  std::vector<ProgramCall> eject;
  std::vector<ProgramCall> reveal;

  friend bool operator==(const ProgramTable&, const ProgramTable&) = default;
};

// `diskutil eject PATH`; `open -R PATH`, then `open PATH`.
ProgramTable macos_programs();
// `gio mount --eject PATH`; the file manager's ShowItems over D-Bus, then `xdg-open PATH`.
ProgramTable linux_programs();

// Where a host mounts removable volumes and which programs it runs on them.
struct VolumeHost {
  std::vector<std::filesystem::path> mount_roots;
  ProgramTable programs;
};

// This host's values: the ones the shipped commands use.
VolumeHost this_host();

// The entries of the mount roots (each root in turn, its entries in listing order) whose name, trimmed
// of white space, equals the label with ASCII letters folded, and that are directories (links followed).
// A root that cannot be listed contributes nothing.
std::vector<std::filesystem::path> find_all_matching_volumes(
    std::string_view label, const std::vector<std::filesystem::path>& mount_roots);

// The commands against the given host values.
Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& host);
Status write_config_to_device(std::string_view device_id, std::string_view text, const VolumeHost& host);
Status eject_device_volume(std::string_view device_id, const VolumeHost& host);
Status reveal_path(std::string_view path, const VolumeHost& host);

}  // namespace veltrana::volume
