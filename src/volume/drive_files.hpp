#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"
#include "support/unique_fd.hpp"
#include "volume/volume_host.hpp"

// The rules every command follows for the files at a drive's root, shared by the write and the read.
// The drive is outside input: anyone can hand the user a stick labelled R-7350 with links, FIFOs or
// folders where the files should be. So nothing follows a link, waits on a FIFO or touches anything but a
// plain file on the drive's own file system.
namespace veltrana::volume::detail {

// Files are opened without following a final link and without blocking on a FIFO (O_NONBLOCK has no
// effect on a plain file).
inline constexpr int no_follow = O_NOFOLLOW | O_NONBLOCK;

Failure last_error();

// openat with O_CLOEXEC, made again when a signal interrupts it. Every file is reached through the
// drive's root folder, opened once: should the drive go away and leave its empty mount point behind,
// nothing is created, renamed or read in that folder of the computer's own disk.
Expected<UniqueFd> open_retrying(int folder, const char* name, int flags, mode_t mode = 0);

// The mount a file is on, and its device for the hosts that do not name mounts.
struct FileSystemId {
  std::optional<std::uint64_t> mount;
  dev_t device = 0;
};

// Whether two files are on one file system, as the drive rules count it.
bool same_file_system(const FileSystemId& a, const FileSystemId& b);

FileSystemId file_system_of(const Host& host, int fd, const struct stat& status);

// What the user does once the file in the way is gone: the write's sentence and the read's differ in it.
enum class NextStep { write_again, try_again };

// "<name> on the drive is not a plain file. Remove it from the drive, then write again." (or "try
// again"): one sentence each, so that a language words the whole of it.
std::string not_plain_file(std::string_view name, NextStep next);

// What was opened is a plain file on the drive, not something a link or a mount put in its place; else
// the not_plain_file sentence.
Expected<struct stat> plain_file_on_drive(const Host& host, int fd, const FileSystemId& drive,
                                          std::string_view name, NextStep next);

// Whether the folder opened as the drive's root passes the host's drive rule: a drive detached since it
// was found leaves its empty mount point behind, a folder on the computer's own disk.
bool opened_folder_passes(const Host& host, int folder);

}  // namespace veltrana::volume::detail
