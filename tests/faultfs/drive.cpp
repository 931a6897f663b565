/*
 * Closes the backing directory with the drive, and on vanish marks the rule book before it
 * detaches the mount.
 */
#include "faultfs/drive.hpp"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace veltrana::faultfs {

Drive::Drive(int backing_fd, std::string mount_point)
    : backing_fd_(backing_fd), mount_point_(std::move(mount_point)) {}

Drive::~Drive() { ::close(backing_fd_); }

void Drive::vanish(int error) {
  // When mark_vanished() returns false, nothing is detached.
  if (!rules_.mark_vanished(error)) return;
  if (::umount2(mount_point_.c_str(), MNT_DETACH) != 0) {
    std::fprintf(stderr, "faultfs: cannot detach %s: %s\n", mount_point_.c_str(), std::strerror(errno));
  }
}

}  // namespace veltrana::faultfs
