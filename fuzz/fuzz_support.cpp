/*
 * Helpers that end the process on a failed check or an unsuitable machine, cut an input into
 * views, and clear a scratch folder between inputs.
 */
#include "fuzz_support.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace veltrana::fuzz {

void require(bool condition, const char* message) {
  if (condition) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", message);
  std::abort();
}

void skip_target(const std::string& reason) {
  std::fprintf(stderr, "skipped: %s\n", reason.c_str());
  std::fflush(stderr);
  // _Exit runs no exit handlers and need not flush streams, hence the flush before it.
  std::_Exit(cannot_run_here);
}

// The pieces are views into the caller's buffer, which must outlive them. "a\n\nb" gives "a", ""
// and "b"; an empty input gives one empty piece, so front() is valid on the result.
std::vector<std::string_view> split(std::string_view bytes, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const auto at = bytes.find(separator);
    pieces.push_back(bytes.substr(0, at));
    if (at == std::string_view::npos) return pieces;
    bytes.remove_prefix(at + 1);
  }
}

void empty_folder(const std::string& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::filesystem::remove_all(entry.path(), error);
  }
}

}  // namespace veltrana::fuzz
