#pragma once

#include <fcntl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/file_io.hpp"
#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::profiles::detail {

// A file's size as the user reads it: "N bytes" under 1 KiB, else binary units with one decimal
// ("1.5 MiB", "1.0 GiB").
std::string size_text(std::uint64_t bytes);

// The folder opened for one operation, and the replacement of its files in one step, are those of
// every folder the program keeps (support/file_io.hpp).
using veltrana::open_folder;
using veltrana::replace_file;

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

// Creates `name` empty if, and only if, nothing has that name yet: true when created, false when taken.
Expected<bool> claim_file(int folder, const std::string& name);

}  // namespace veltrana::profiles::detail
