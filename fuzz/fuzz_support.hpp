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

// The exit status of a target that cannot run on this machine at all (it needs what the machine cannot
// give, such as a private mount namespace). libFuzzer reports its own findings with other statuses (77 for
// a crash or a sanitizer report, 70 for a timeout), so scripts/fuzz.sh can tell a skip from a finding.
inline constexpr int cannot_run_here = 75;

// Prints why the target cannot run here, prefixed with "skipped: ", and ends the process with
// `cannot_run_here`.
[[noreturn]] void skip_target(const std::string& reason);

}  // namespace veltrana::fuzz
