// The host system on macOS: the page names Finder; "\\" is an ordinary character of a file name.
#include "support/host_system.hpp"

namespace veltrana {

std::string_view host_os_key() { return "macos"; }

std::string_view path_separators() { return "/"; }

}  // namespace veltrana
