// The host system on Linux, which the page knows as "other": "\\" is an ordinary character of a file name,
// so a file "Route\\1.txt" made outside the program is listed as "Route\\1" and stays usable by that id.
#include "support/host_system.hpp"

namespace veltrana {

std::string_view host_os_key() { return "other"; }

std::string_view path_separators() { return "/"; }

}  // namespace veltrana
