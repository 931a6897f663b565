// macOS: volumes under /Volumes (all of them mounts), diskutil and open, and F_FULLFSYNC as the full flush.
#include "volume/host_macos.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/translate.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::volume {
namespace {

ProgramArgument literal(std::string text) { return {ProgramArgument::Kind::literal, std::move(text)}; }
ProgramArgument path_argument() { return {ProgramArgument::Kind::path, {}}; }

bool is_mount_root(int directory) {
  const UniqueFd parent(::openat(directory, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat self {};
  struct stat above {};
  return parent && ::fstat(directory, &self) == 0 && ::fstat(parent.get(), &above) == 0 &&
         self.st_dev != above.st_dev;
}

// /Volumes holds only mounts, so this host's rule never asks; where it is asked, a mount is where the
// device changes.
bool has_file_system_mounted(const std::filesystem::path& directory) {
  const UniqueFd opened(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return opened && is_mount_root(opened.get());
}

// Files report the device of their own volume here; the device alone tells them apart.
std::optional<std::uint64_t> no_mount_id(int) { return std::nullopt; }

// fsync leaves the data in the drive's own cache; F_FULLFSYNC asks the drive to write it to the medium.
// Where this file is built for the tests of the macOS host on another system, fsync stands in.
Status full_flush(int fd) {
#ifdef F_FULLFSYNC
  if (retry_on_eintr([fd] { return ::fcntl(fd, F_FULLFSYNC); }) == -1) return fail(last_system_error_text());
  return done;
#else
  return flush_file(fd);
#endif
}

// A file system that refuses F_FULLFSYNC for a folder gets the plain flush, the most there is. An I/O
// error is the answer itself: a flush after a failed one can succeed with the entries lost.
Status full_flush_folder(int fd) {
#ifdef F_FULLFSYNC
  if (retry_on_eintr([fd] { return ::fcntl(fd, F_FULLFSYNC); }) != -1) return done;
  if (errno != ENOTSUP && errno != EINVAL && errno != ENOTTY) return fail(last_system_error_text());
#endif
  return fsync_directory(fd);
}

}  // namespace

ProgramTable macos_programs() {
  return ProgramTable{
      .eject = {{literal("diskutil"), literal("eject"), path_argument()}},
      .reveal = {{literal("open"), literal("-R"), path_argument()}, {literal("open"), path_argument()}},
      .eject_failed = _("Could not eject automatically. In Finder, eject the volume manually."),
      .reveal_failed = _("Could not reveal path in Finder."),
  };
}

Host macos_host(std::vector<std::filesystem::path> mount_roots) {
  ProgramTable programs = macos_programs();
  return Host{
      .mount_roots = std::move(mount_roots),
      .drive_rule = DriveRule::any_directory,
      .eject = program_sequence(std::move(programs.eject), std::move(programs.eject_failed)),
      .reveal = program_sequence(std::move(programs.reveal), std::move(programs.reveal_failed)),
      .has_file_system_mounted = has_file_system_mounted,
      .is_mount_root = is_mount_root,
      .mount_id_of = no_mount_id,
      .full_flush = full_flush,
      .full_flush_folder = full_flush_folder,
  };
}

}  // namespace veltrana::volume
