#pragma once

#include <string>

#include "support/result.hpp"

namespace veltrana {

// The program's icon (icons/icon.png, 256 × 256) as PNG data, from the executable itself; fails only
// when the program's own package is damaged.
Expected<std::string> program_icon_png();

}  // namespace veltrana
