#pragma once

#include <string>
#include <string_view>

namespace veltrana {

// The SHA-256 digest of the bytes as 64 lower-case hex digits (GLib's checksum, on every host).
std::string sha256_hex(std::string_view bytes);

}  // namespace veltrana
