#pragma once

#include <string>

namespace veltrana {

// The text the user sees for a failed system call: the C library's message for the error number, then
// " (os error N)", e.g. "Permission denied (os error 13)".
std::string system_error_text(int error_number);

// system_error_text of the current errno.
std::string last_system_error_text();

}  // namespace veltrana
