#include "profile_files.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "support/file_io.hpp"
#include "support/system_error_text.hpp"

namespace veltrana::profiles::detail {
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

Status write_flush_close(UniqueFd fd, std::string_view bytes) {
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  if (::fsync(fd.get()) != 0) return fail(last_system_error_text());
  if (fd.close() != 0) return fail(last_system_error_text());
  return done;
}

// The rename reaches the disk only with the folder; until then a crash can bring the old file back, or
// leave none. A file system that cannot flush a folder (EINVAL, ENOTSUP) has nothing to flush.
Status flush_folder(int folder) {
  while (::fsync(folder) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == ENOTSUP) break;
    return fail(last_system_error_text());
  }
  return done;
}

}  // namespace

Expected<UniqueFd> open_folder(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(last_system_error_text());
  return fd;
}

Expected<std::string> read_file(int folder, const std::string& name, Links links) {
  // O_NONBLOCK keeps a FIFO from holding the caller; fstat then refuses it, and a device, which would
  // never end.
  const int follow = links == Links::follow ? 0 : O_NOFOLLOW;
  const UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | follow));
  if (!fd) {
    if (errno == ELOOP && links == Links::refuse) {
      return fail(name + " is a symbolic link; the profile folder holds plain files only.");
    }
    return fail(last_system_error_text());
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(last_system_error_text());
  if (S_ISDIR(status.st_mode)) return fail(system_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail(name + " is not a plain file.");
  return read_all(fd.get());
}

Status replace_file(int folder, const std::string& name, std::string_view bytes) {
  auto temporary = create_temporary(folder);
  if (!temporary) return temporary.failure();
  auto& [fd, temporary_name] = temporary.value();
  Status outcome = write_flush_close(std::move(fd), bytes);
  if (outcome && ::renameat(folder, temporary_name.c_str(), folder, name.c_str()) != 0) {
    outcome = fail(last_system_error_text());
  }
  if (outcome) outcome = flush_folder(folder);
  if (!outcome) ::unlinkat(folder, temporary_name.c_str(), 0);
  return outcome;
}

Expected<bool> claim_file(int folder, const std::string& name) {
  UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       default_file_mode));
  if (fd) return true;
  if (errno == EEXIST) return false;
  return fail(last_system_error_text());
}

}  // namespace veltrana::profiles::detail
