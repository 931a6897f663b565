// A library planted where the program must never look for its window module: loading it at all runs
// its constructor, which leaves a marker in the working folder.
#include <fcntl.h>
#include <unistd.h>

namespace {

[[gnu::constructor]] void leave_marker() {
  const int fd = ::open("planted-module-ran", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) ::close(fd);
}

}  // namespace

extern "C" int veltrana_open_window() { return 0; }
