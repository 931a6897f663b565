#pragma once

// The Linux host (host_linux.cpp; built on Linux only).

#include <filesystem>
#include <vector>

#include "volume/volume_host.hpp"

namespace veltrana::volume {

// Linux, under the given roots: only mounted file systems count, eject goes to UDisks2 on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS names another bus), reveal to the file manager's FileManager1 on the session
// bus, else to the desktop's default handler for folders; fsync is the full flush. The host and its copies
// keep one connection to the system bus, made at their first need; `tries` says whether UDisks2 is asked
// again after it did not answer once.
Host linux_host(std::vector<std::filesystem::path> mount_roots,
                DiskServiceTries tries = DiskServiceTries::every_call);

}  // namespace veltrana::volume
