#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "volume/volume_service.hpp"

// Internals of the volume module shared between its source files.
namespace veltrana::volume::detail {

// The label of the device's drive, for the one device id the table knows ("r7350" -> "R-7350").
std::optional<std::string_view> label_for_device(std::string_view device_id);

// "Unsupported device id for volume detection: " followed by the id as received.
Failure unsupported_device(std::string_view device_id);

// The single drive of the device, or the failure for an unknown id (always) or for two or more drives.
// No drive at all is reported as an empty optional, since writing and ejecting word that case differently.
Expected<std::optional<std::filesystem::path>> locate_single_volume(std::string_view device_id,
                                                                    const VolumeHost& host);

// Forces the file's data and metadata onto the medium, not only into the drive's cache. Supplied by the
// host file (fsync on Linux, F_FULLFSYNC on macOS).
Status full_flush(int fd);

// Whether a file system is mounted on the directory (or on its link's target), so that it is a drive and
// not a folder left behind. Supplied by the host file.
bool has_file_system_mounted(const std::filesystem::path& directory);

// Whether the opened folder is the root of a mounted file system. A path can change its meaning between
// a look and an open (a drive detached in between leaves its empty mount point, a folder of the
// computer's own disk); a descriptor cannot. Supplied by the host file.
bool is_mount_root(int directory);

// The mount that holds the open file, where the host names mounts (Linux 5.8 and later). Supplied by the
// host file.
std::optional<std::uint64_t> mount_id_of(int fd);

// Starts the program named by argv[0] through PATH with the given arguments, no shell, inherited
// standard streams, and waits for it. Returns its wait status, or the system's error text when it could
// not be started.
Expected<int> run_program(const std::vector<std::string>& argv);

// The path as text (invalid UTF-8 replaced by U+FFFD).
std::string path_text(const std::filesystem::path& path);

}  // namespace veltrana::volume::detail
