#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// The SHA-256 digest of the bytes as 64 lower-case hex digits. Self-contained, so that every host
// computes it the same way without a crypto library.
std::string sha256_hex(std::string_view bytes);

}  // namespace veltrana
