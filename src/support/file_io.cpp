#include "support/file_io.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"

namespace veltrana {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = retry_on_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return fail(last_system_error_text());
    // A write that takes nothing of a non-empty buffer means the medium has no room for it.
    if (written == 0) return fail(system_error_text(ENOSPC));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return done;
}

Expected<std::string> read_all(int fd) { return read_up_to(fd, std::numeric_limits<std::size_t>::max()); }

Expected<std::string> read_up_to(int fd, std::size_t limit, std::size_t expected_size) {
  // Reads straight into the string. One byte more than expected, so that the read that finds the end
  // needs no larger buffer; without an expectation a small file fits the first block.
  const std::size_t first_block = expected_size < limit ? expected_size + 1 : limit;
  std::string bytes(std::max<std::size_t>(first_block, std::min<std::size_t>(limit, 512)), '\0');
  std::size_t size = 0;
  while (size < limit) {
    if (size == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t count =
        retry_on_eintr([&] { return ::read(fd, bytes.data() + size, bytes.size() - size); });
    if (count == 0) break;
    if (count < 0) return fail(last_system_error_text());
    size += static_cast<std::size_t>(count);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace veltrana
