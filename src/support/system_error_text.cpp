#include "support/system_error_text.hpp"

#include <cerrno>
#include <cstring>

namespace veltrana {
namespace {

// strerror_r comes in two forms: the GNU one returns the message (in the buffer or in the C library's own
// table), the POSIX one (macOS) fills the buffer and returns 0. Overloading on the result takes either.
[[maybe_unused]] const char* message_of(const char* returned, const char*) { return returned; }
[[maybe_unused]] const char* message_of(int, const char* buffer) { return buffer; }

}  // namespace

std::string system_error_text(int error_number) {
  // Commands run on worker threads, so the message comes from strerror_r, which never hands two threads
  // the same buffer, as strerror may for an unknown number.
  char buffer[256] = {};
  std::string text = message_of(::strerror_r(error_number, buffer, sizeof buffer), buffer);
  text += " (os error ";
  text += std::to_string(error_number);
  text += ")";
  return text;
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace veltrana
