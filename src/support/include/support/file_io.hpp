#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana {

// Writes every byte, resuming after a signal and after a short write. A write that takes nothing fails
// with "failed to write whole buffer" instead of being retried forever.
Status write_all(int fd, std::string_view bytes);

// Everything from the descriptor's position to its end.
Expected<std::string> read_all(int fd);

}  // namespace veltrana
