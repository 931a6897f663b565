// macOS: volumes under /Volumes, diskutil and open, and F_FULLFSYNC as the full flush.
#include <fcntl.h>

#include <cerrno>

#include "internal.hpp"
#include "support/system_error_text.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {

VolumeHost this_host() { return VolumeHost{.mount_roots = {"/Volumes"}, .programs = macos_programs()}; }

namespace detail {

// fsync leaves the data in the drive's own cache; F_FULLFSYNC asks the drive to write it to the medium.
Status full_flush(int fd) {
  while (::fcntl(fd, F_FULLFSYNC) == -1) {
    if (errno != EINTR) return fail(last_system_error_text());
  }
  return done;
}

}  // namespace detail
}  // namespace veltrana::volume
