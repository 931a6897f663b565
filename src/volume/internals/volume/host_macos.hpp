#pragma once

// The macOS host (host_macos.cpp). It is built everywhere: it only starts programs and asks POSIX about
// mounts, so its tests run on any system.

#include <filesystem>
#include <vector>

#include "volume/volume_host.hpp"

namespace veltrana::volume {

// `diskutil eject PATH`; `open -R PATH`, then `open PATH`; the sentences name Finder.
ProgramTable macos_programs();

// macOS's rule and programs, under the given roots; F_FULLFSYNC is the full flush.
Host macos_host(std::vector<std::filesystem::path> mount_roots);

}  // namespace veltrana::volume
