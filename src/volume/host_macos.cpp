// macOS: volumes under /Volumes (all of them mounts), diskutil and open, and F_FULLFSYNC as the full flush.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "internal.hpp"
#include "support/system_error_text.hpp"
#include "support/unique_fd.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {

VolumeHost this_host() { return macos_host({"/Volumes"}); }

namespace detail {

// /Volumes holds only mounts, so this host's rule never asks; where it is asked, a mount is where the
// device changes.
bool has_file_system_mounted(const std::filesystem::path& directory) {
  const UniqueFd opened(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return opened && is_mount_root(opened.get());
}

bool is_mount_root(int directory) {
  const UniqueFd parent(::openat(directory, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat self {};
  struct stat above {};
  return parent && ::fstat(directory, &self) == 0 && ::fstat(parent.get(), &above) == 0 &&
         self.st_dev != above.st_dev;
}

// Files report the device of their own volume here; the device alone tells them apart.
std::optional<std::uint64_t> mount_id_of(int) { return std::nullopt; }

// fsync leaves the data in the drive's own cache; F_FULLFSYNC asks the drive to write it to the medium.
Status full_flush(int fd) {
  while (::fcntl(fd, F_FULLFSYNC) == -1) {
    if (errno != EINTR) return fail(last_system_error_text());
  }
  return done;
}

}  // namespace detail
}  // namespace veltrana::volume
