#pragma once

#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana {

// Writes every byte, resuming after a signal and after a short write. A write that takes nothing fails
// with the system's sentence for a full medium ("No space left on device (os error 28)") instead of being
// retried forever.
Status write_all(int fd, std::string_view bytes);

// Everything from the descriptor's position to its end.
Expected<std::string> read_all(int fd);

}  // namespace veltrana
