#include "support/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <utility>

#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"

namespace veltrana {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = retry_on_eintr([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return fail(last_system_error_text());
    // A write that takes nothing of a non-empty buffer means the medium has no room for it.
    if (written == 0) return fail(system_error_text(ENOSPC));
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return done;
}

Expected<std::string> read_all(int fd) { return read_up_to(fd, std::numeric_limits<std::size_t>::max()); }

Expected<std::string> read_up_to(int fd, std::size_t limit, std::size_t expected_size) {
  // Reads straight into the string. One byte more than expected, so that the read that finds the end
  // needs no larger buffer; without an expectation a small file fits the first block.
  const std::size_t first_block = expected_size < limit ? expected_size + 1 : limit;
  std::string bytes(std::max<std::size_t>(first_block, std::min<std::size_t>(limit, 512)), '\0');
  std::size_t size = 0;
  while (size < limit) {
    if (size == bytes.size()) bytes.resize(std::min(limit, bytes.size() * 2));
    const ssize_t count =
        retry_on_eintr([&] { return ::read(fd, bytes.data() + size, bytes.size() - size); });
    if (count == 0) break;
    if (count < 0) return fail(last_system_error_text());
    size += static_cast<std::size_t>(count);
  }
  bytes.resize(size);
  return bytes;
}

namespace {

constexpr mode_t default_file_mode = 0666;  // narrowed by the umask, as for any new file

// A fresh hidden name in `folder`. It starts with "." and ends in ".tmp", so a listing never takes it
// for a profile, and the process id keeps two processes saving at once apart.
Expected<std::pair<UniqueFd, std::string>> create_temporary(int folder) {
  const std::string prefix = ".save-" + std::to_string(::getpid()) + "-";
  for (unsigned attempt = 1;; ++attempt) {
    std::string name = prefix + std::to_string(attempt) + ".tmp";
    UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         default_file_mode));
    if (fd) return std::pair{std::move(fd), std::move(name)};
    // A leftover of a process that stopped mid-save and had our process id: take the next number.
    if (errno != EEXIST) return fail(last_system_error_text());
  }
}

// The owner first: changing it clears the set-id bits, which the mode then sets again.
Status give_attributes(int fd, const KeptAttributes& keep) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return fail(last_system_error_text());
  if ((status.st_uid != keep.owner || status.st_gid != keep.group) &&
      ::fchown(fd, keep.owner, keep.group) != 0) {
    return fail(last_system_error_text());
  }
  if (::fchmod(fd, keep.mode & 07777) != 0) return fail(last_system_error_text());
  return done;
}

Status write_flush_close(UniqueFd fd, std::string_view bytes, const std::optional<KeptAttributes>& keep) {
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (keep) {
    if (auto given = give_attributes(fd.get(), *keep); !given) return given;
  }
  if (auto flushed = flush_file(fd.get()); !flushed) return flushed;
  return close_checked(fd);
}

}  // namespace

Expected<UniqueFd> open_folder(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(last_system_error_text());
  return fd;
}

Status replace_file(int folder, const std::string& name, std::string_view bytes,
                    const std::optional<KeptAttributes>& keep) {
  auto temporary = create_temporary(folder);
  if (!temporary) return temporary.failure();
  auto& [fd, temporary_name] = temporary.value();
  Status outcome = write_flush_close(std::move(fd), bytes, keep);
  if (outcome && ::renameat(folder, temporary_name.c_str(), folder, name.c_str()) != 0) {
    outcome = fail(last_system_error_text());
  }
  // The rename reaches the disk only with the folder; until then a crash can bring the old file back,
  // or leave none.
  if (outcome) outcome = fsync_directory(folder);
  if (!outcome) ::unlinkat(folder, temporary_name.c_str(), 0);
  return outcome;
}

}  // namespace veltrana
