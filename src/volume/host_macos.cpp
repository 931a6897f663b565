// macOS: volumes under /Volumes (all of them mounts), diskutil and open, and F_FULLFSYNC as the full flush.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "internal.hpp"
#include "support/system_error_text.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {

VolumeHost this_host() { return macos_host({"/Volumes"}); }

namespace detail {

// /Volumes holds only mounts, so this host's rule never asks; where it is asked, a mount is where the
// device changes.
bool has_file_system_mounted(const std::filesystem::path& directory) {
  struct stat self {};
  struct stat parent {};
  return ::stat(directory.c_str(), &self) == 0 && ::stat((directory / "..").c_str(), &parent) == 0 &&
         self.st_dev != parent.st_dev;
}

// fsync leaves the data in the drive's own cache; F_FULLFSYNC asks the drive to write it to the medium.
Status full_flush(int fd) {
  while (::fcntl(fd, F_FULLFSYNC) == -1) {
    if (errno != EINTR) return fail(last_system_error_text());
  }
  return done;
}

}  // namespace detail
}  // namespace veltrana::volume
