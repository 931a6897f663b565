#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "volume/volume_host.hpp"

// Internals of the volume module shared between its source files.
namespace veltrana::volume::detail {

// The label of the device's drive, for a device id of the host's table ("r7350" -> "R-7350").
std::optional<std::string_view> label_for_device(std::string_view device_id, const Host& host);

// "Unsupported device id for volume detection: " followed by the id as received.
Failure unsupported_device(std::string_view device_id);

// The single drive of the device, or the failure for an unknown id (always) or for two or more drives.
// No drive at all is reported as an empty optional, since writing and ejecting word that case differently.
Expected<std::optional<FoundDrive>> locate_single_drive(std::string_view device_id, const Host& host);

// The mount point of the device's mounted logger whose path, as list_device_drives answers it, is `path`,
// looked up now. A path that names no mounted logger (or, as text, more than one) is refused with
// not_mounted_at, as is an unknown device id with unsupported_device.
Expected<std::filesystem::path> locate_mounted_drive(std::string_view device_id, std::string_view path,
                                                     const Host& host);

// locate_mounted_drive among the drives of the label as listed once.
Expected<std::filesystem::path> mounted_drive_at(std::string_view label, std::string_view path,
                                                 const std::vector<FoundDrive>& drives);

// "No R-7350 is mounted at <path>. Plug it in and wait until it appears, then try again."
Failure not_mounted_at(std::string_view label, std::string_view path);

// Starts the program named by argv[0] through PATH with the given arguments, no shell, inherited
// standard streams, and waits for it. Returns its wait status, or the system's error text when it could
// not be started.
Expected<int> run_program(const std::vector<std::string>& argv);

// The path as text (invalid UTF-8 replaced by U+FFFD).
std::string path_text(const std::filesystem::path& path);

}  // namespace veltrana::volume::detail
