/*
 * Turns the results of fsync and close into a Status. Errno is read straight after the failing
 * call, since a later library call could overwrite the reason.
 */
#include "support/system_calls.hpp"

#include <unistd.h>

#include "support/system_error_text.hpp"

namespace veltrana {

Status flush_file(int fd) {
  if (retry_on_eintr([fd] { return ::fsync(fd); }) != 0) return fail(last_system_error_text());
  return done;
}

Status fsync_directory(int fd) {
  if (retry_on_eintr([fd] { return ::fsync(fd); }) == 0 || errno == EINVAL || errno == ENOTSUP) return done;
  return fail(last_system_error_text());
}

Status close_checked(UniqueFd& fd) {
  if (fd.close() != 0 && errno != EINTR) return fail(last_system_error_text());
  return done;
}

}  // namespace veltrana
