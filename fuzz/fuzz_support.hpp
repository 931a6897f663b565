#pragma once

// What every fuzz target shares: a stop that turns a broken promise into a crash libFuzzer reports, and
// a way to cut one input into several fields.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana::fuzz {

// Aborts with the message when the condition does not hold, so libFuzzer keeps the input.
void require(bool condition, const char* message);

// The input as text, in pieces separated by `separator` (empty pieces kept).
std::vector<std::string_view> split(std::string_view bytes, char separator);

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Removes everything inside the folder, leaving the folder itself.
void empty_folder(const std::string& folder);

}  // namespace veltrana::fuzz
