#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::profiles::detail {

// A file's size as the user reads it: "N bytes" under 1 KiB, else binary units with one decimal
// ("1.5 MiB", "1.0 GiB").
std::string size_text(std::uint64_t bytes);

// The folder opened for the *at() calls of one operation.
Expected<UniqueFd> open_folder(const std::string& path);

// Whether a read follows a final symbolic link: a file the user picked may be a link; a file of the
// profile folder never is one the store reads through (it could point anywhere, e.g. at /dev/zero).
enum class Links { refuse, follow };

// The whole file as bytes, when it is a plain file of at most `bound` bytes. `name` is relative to
// `folder` (AT_FDCWD for a plain path). The size is checked on the open file before anything is read,
// and no more than bound + 1 bytes are ever read, so a file that grows meanwhile, or whose size says
// nothing (procfs), is refused as well: "<last component of name> is too large to be a configuration
// file (<size>)." The store reads configuration texts and meta files only, and never shows why a meta
// file could not be read.
Expected<std::string> read_file(int folder, const std::string& name, Links links, std::size_t bound);

// Replaces `name` in `folder` with exactly `bytes`: written to a hidden temporary file beside it, flushed,
// then renamed over the old file, and the folder flushed. A failure up to the rename leaves the old file
// as it was and removes the temporary file; a failed flush of the folder is reported too, though the
// new file is in place.
Status replace_file(int folder, const std::string& name, std::string_view bytes);

// Creates `name` empty if, and only if, nothing has that name yet: true when created, false when taken.
Expected<bool> claim_file(int folder, const std::string& name);

}  // namespace veltrana::profiles::detail
