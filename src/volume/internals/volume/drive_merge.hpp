#pragma once

// One list of loggers out of two sources that can see the same drive: the system's disk service and the
// scan of the mount roots.

#include <filesystem>
#include <functional>
#include <vector>

#include "volume/volume_host.hpp"

namespace veltrana::volume {

// Whether two paths lead to the same mounted file system.
using SamePlace = std::function<bool(const std::filesystem::path& a, const std::filesystem::path& b)>;

// Every drive of the disk service, by device path, then each mount of the roots at which none of them is
// mounted, by path. A drive the service knows keeps what the service says of it.
std::vector<FoundDrive> merge_drive_lists(std::vector<FoundDrive> from_service,
                                          std::vector<FoundDrive> from_roots, const SamePlace& same_place);

// The same path once links and dots are resolved, or the same folder (device and inode): a mount seen
// through a link, or a file system mounted at two places, is one drive.
bool same_mounted_place(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace veltrana::volume
