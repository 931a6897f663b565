#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana {

// The write(2) that write_all calls. Tests hand in one that behaves like a file system that stops
// taking data.
using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t count);

// Writes every byte, resuming after a signal and after a short write. A write that takes nothing fails
// with "failed to write whole buffer" instead of being retried forever.
Status write_all(int fd, std::string_view bytes, WriteCall write_call = ::write);

// Everything from the descriptor's position to its end.
Expected<std::string> read_all(int fd);

}  // namespace veltrana
