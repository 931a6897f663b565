#pragma once

#include <fcntl.h>

#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::profiles::detail {

// The folder opened for the *at() calls of one operation.
Expected<UniqueFd> open_folder(const std::string& path);

// Whether a read follows a final symbolic link: a file the user picked may be a link; a file of the
// profile folder never is one the store reads through (it could point anywhere, e.g. at /dev/zero).
enum class Links { refuse, follow };

// The whole file as bytes, when it is a plain file. `name` is relative to `folder` (AT_FDCWD for a plain
// path).
Expected<std::string> read_file(int folder, const std::string& name, Links links = Links::refuse);

// Replaces `name` in `folder` with exactly `bytes`: written to a hidden temporary file beside it, flushed,
// then renamed over the old file, and the folder flushed. A failure up to the rename leaves the old file
// as it was and removes the temporary file; a failed flush of the folder is reported too, though the
// new file is in place.
Status replace_file(int folder, const std::string& name, std::string_view bytes);

// Creates `name` empty if, and only if, nothing has that name yet: true when created, false when taken.
Expected<bool> claim_file(int folder, const std::string& name);

}  // namespace veltrana::profiles::detail
