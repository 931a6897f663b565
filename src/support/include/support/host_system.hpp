#pragma once

#include <string_view>

namespace veltrana {

// What the host system changes outside the drive (the volume host) and the window (the shell backend):
// one file per host, host_system_<os>.cpp, picked in src/support/CMakeLists.txt as those are.

// The host as the page knows it, for the texts that name its tools: "macos" or "other".
std::string_view host_os_key();

// The characters that separate the parts of a path on this host; any other is an ordinary character of a
// file name there.
std::string_view path_separators();

}  // namespace veltrana
