#include "support/system_error_text.hpp"

#include <cerrno>
#include <cstring>

namespace veltrana {

std::string system_error_text(int error_number) {
  // strerror_r has two incompatible signatures; strerrordesc_np (glibc) would not be portable either.
  // The message table is immutable, so the thread-safety concern of strerror does not apply here: every
  // command runs on the main thread.
  std::string text = std::strerror(error_number);
  text += " (os error ";
  text += std::to_string(error_number);
  text += ")";
  return text;
}

std::string last_system_error_text() { return system_error_text(errno); }

}  // namespace veltrana
