#pragma once

// The few rules every native module follows around system calls: a call cut short by a signal is made
// again, a flush or a close whose result tells whether data reached the medium is checked, and a folder
// that cannot be flushed has nothing to flush.

#include <cerrno>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace veltrana {

// Makes `call` again for as long as it fails with EINTR, and returns its last result. `call` reports a
// failure as -1 with errno set, as system calls do.
template <class Call>
auto retry_on_eintr(Call&& call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// fsync, made again when a signal interrupts it.
Status flush_file(int fd);

// Flushes a folder, so that a rename or a new name in it reaches the medium. A file system that cannot
// flush a folder at all (EINVAL, ENOTSUP) has nothing to flush, so that counts as done.
Status fsync_directory(int fd);

// Closes the descriptor now and counts close's own result: some file systems report a failed write-back
// only there. EINTR is not a failure: the descriptor is closed either way and must not be closed again.
Status close_checked(UniqueFd& fd);

}  // namespace veltrana
