#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"

namespace veltrana {

// Writes every byte, resuming after a signal and after a short write. A write that takes nothing fails
// with the system's sentence for a full medium ("No space left on device (os error 28)") instead of being
// retried forever.
Status write_all(int fd, std::string_view bytes);

// Everything from the descriptor's position to its end.
Expected<std::string> read_all(int fd);

// From the descriptor's position to its end, but no more than `limit` bytes. `expected_size` (what fstat
// said) sizes the first block, so that a file that keeps its size is read without growing the buffer.
Expected<std::string> read_up_to(int fd, std::size_t limit, std::size_t expected_size = 0);

// What a replacement keeps of the file it replaces, as a text editor keeps it when it saves.
struct KeptAttributes {
  mode_t mode = 0;  // the permission bits, with set-id and sticky bits
  uid_t owner = 0;
  gid_t group = 0;
};

// The folder opened for the *at() calls of one operation.
Expected<UniqueFd> open_folder(const std::string& path);

// Replaces `name` in `folder` with exactly `bytes`: written to a hidden temporary file beside it
// (".save-<pid>-<n>.tmp"), flushed, then renamed over the old file, and the folder flushed. A failure up
// to the rename leaves the old file as it was and removes the temporary file; a failed flush of the
// folder is reported too, though the new file is in place. With `keep`, the new file gets that mode,
// owner and group before the rename (a new file's are the process's, narrowed by the umask); one that
// cannot be given them fails before the rename.
Status replace_file(int folder, const std::string& name, std::string_view bytes,
                    const std::optional<KeptAttributes>& keep = std::nullopt);

}  // namespace veltrana
