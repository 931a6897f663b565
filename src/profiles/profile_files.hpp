#pragma once

#include <fcntl.h>

#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::profiles::detail {

// The folder opened for the *at() calls of one operation.
Expected<UniqueFd> open_folder(const std::string& path);

// The whole file as bytes. `name` is relative to `folder` (AT_FDCWD for a plain path).
Expected<std::string> read_file(int folder, const std::string& name);

// Replaces `name` in `folder` with exactly `bytes`: written to a hidden temporary file beside it, flushed,
// then renamed over the old file. A failure at any step leaves the old file as it was and removes the
// temporary file.
Status replace_file(int folder, const std::string& name, std::string_view bytes);

// Creates `name` empty if, and only if, nothing has that name yet: true when created, false when taken.
Expected<bool> claim_file(int folder, const std::string& name);

}  // namespace veltrana::profiles::detail
