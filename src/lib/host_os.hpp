#pragma once

#include <string_view>

namespace veltrana {

// The host system this program was built for, as the page knows it: "macos", "windows" or "other".
constexpr std::string_view host_os_key() {
#if defined(__APPLE__)
  return "macos";
#elif defined(_WIN32)
  return "windows";
#else
  return "other";
#endif
}

}  // namespace veltrana
