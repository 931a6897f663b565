#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "drive_files.hpp"
#include "internal.hpp"
#include "schema/sentences.hpp"
#include "support/file_io.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"
#include "support/unique_fd.hpp"
#include "volume/volume_host.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

using detail::file_system_of;
using detail::FileSystemId;
using detail::last_error;
using detail::no_follow;
using detail::open_retrying;
using detail::opened_folder_passes;

constexpr const char* target = "CONFIG.TXT";
constexpr const char* temp = "CONFIG.TXT.tmp";

std::optional<struct stat> status_of(int folder, const char* name) {
  struct stat status {};
  if (::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status;
}

std::string not_plain_file(std::string_view name) {
  return detail::not_plain_file(name, detail::NextStep::write_again);
}

Expected<struct stat> plain_file_on_drive(const Host& host, int fd, const FileSystemId& drive,
                                          std::string_view name) {
  return detail::plain_file_on_drive(host, fd, drive, name, detail::NextStep::write_again);
}

// A leftover temp is never written into: a plain one may be another name of a file on the drive (a
// hard link to a track), and it keeps the permissions it was left with. Whatever it is, the name goes
// (the link itself, never what it points at) and the temp is made anew.
Status remove_stale_temp(int root) {
  const auto status = status_of(root, temp);
  if (!status) return done;
  if (::unlinkat(root, temp, S_ISDIR(status->st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) {
    return done;
  }
  const std::string reason = last_system_error_text();
  if (!S_ISREG(status->st_mode)) {
    // TRANSLATORS: {error} is the system's reason, such as "Permission denied (os error 13)".
    return fail(_("CONFIG.TXT.tmp on the drive is not a plain file and could not be removed: {error}",
                  {{"error", reason}}));
  }
  // TRANSLATORS: {error} is the system's reason, such as "Permission denied (os error 13)".
  return fail(_("CONFIG.TXT.tmp on the drive could not be removed: {error}", {{"error", reason}}));
}

Status fill_temp(const Host& host, UniqueFd& fd, const FileSystemId& drive, std::string_view text) {
  if (auto plain = plain_file_on_drive(host, fd.get(), drive, temp); !plain) return plain.failure();
  if (auto written = write_all(fd.get(), text); !written) return written;
  if (auto flushed = host.full_flush(fd.get()); !flushed) return flushed;
  // Some file systems report a failed write-back only at close, so its result counts.
  return close_checked(fd);
}

Status write_temp(const Host& host, int root, const FileSystemId& drive, std::string_view text) {
  if (auto removed = remove_stale_temp(root); !removed) return removed;
  auto fd = open_retrying(root, temp, O_WRONLY | O_CREAT | O_EXCL | no_follow, 0666);
  if (!fd) return fd.failure();
  const Status filled = fill_temp(host, fd.value(), drive, text);
  if (!filled) {
    // This write made the temp, so a failure leaves nothing of it behind: an empty or partial temp on a
    // full drive helps no one. One that cannot be removed (the drive went) goes with the next write.
    fd->reset();
    ::unlinkat(root, temp, 0);
  }
  return filled;
}

// A rename changes only the directory; until the directory itself reaches the medium, unplugging the
// drive right after a write (the very next step the user is told) can leave no CONFIG.TXT at all. So a
// failed flush fails the write: the user writes again, which is harmless, instead of trusting a file that
// may not be there. The flush is never made a second time: after a failed write-back Linux marks the
// pages clean, so a second flush succeeds although the entries never reached the medium.
Status flush_directory(const Host& host, int root) { return host.full_flush_folder(root); }

// Every writer of a logger (the window, the command line, a second copy of either) uses the one name
// CONFIG.TXT.tmp, so two at once would take each other's temp away, and one could rename the other's
// empty temp over CONFIG.TXT. Writers therefore take turns: an flock on the drive's opened root folder,
// taken before the temp is touched and held until the folder is flushed. It goes when that descriptor is
// closed, also when a writer dies, so a temp found while holding the turn is a leftover. A writer waits
// a few seconds for its turn (one slow flush), then gives up with `busy`. Where the drive's file system
// has no locks at all, the write goes ahead as the only writer: refusing would make such a logger
// unwritable, and two writes to one logger at the same moment are rare.
constexpr auto turn_wait = std::chrono::seconds(5);
constexpr auto turn_poll = std::chrono::milliseconds(20);

// The folder was just opened and the lock asked is valid, so these say only that the file system does not
// lock (NFS, which locks only what is open for writing, answers EBADF).
bool file_system_has_no_locks(int error) {
  return error == ENOLCK || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL ||
         error == EBADF;
}

Status take_writers_turn(int root, const Failure& busy) {
  const auto deadline = std::chrono::steady_clock::now() + turn_wait;
  for (;;) {
    if (retry_on_eintr([root] { return ::flock(root, LOCK_EX | LOCK_NB); }) == 0) return done;
    if (errno != EWOULDBLOCK) return file_system_has_no_locks(errno) ? done : Status(last_error());
    if (std::chrono::steady_clock::now() >= deadline) return busy;
    std::this_thread::sleep_for(turn_poll);
  }
}

Status rewrite_from_start(int fd, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0) return last_error();
  if (auto written = write_all(fd, bytes); !written) return written;
  if (retry_on_eintr([&] { return ::ftruncate(fd, static_cast<off_t>(bytes.size())); }) != 0) {
    return last_error();
  }
  return done;
}

// The fallback when the rename is refused: CONFIG.TXT is written in place. Its old bytes are read first,
// and the new ones go over them without truncating first, so a write that fails puts the old bytes back
// (a failure that stops the first write stores nothing beyond what the second rewrites). A link at
// CONFIG.TXT is refused: writing through it would write outside the drive. So is a file with other
// names: writing it would change a file elsewhere on the drive too.
Status write_target_in_place(const Host& host, int root, const FileSystemId& drive, std::string_view text) {
  const auto status = status_of(root, target);
  if (!status && errno != ENOENT) return last_error();
  if (status && S_ISLNK(status->st_mode)) {
    return fail(_("CONFIG.TXT on the drive is a symbolic link. Remove it from the drive, then write again."));
  }
  if (status && !S_ISREG(status->st_mode)) return fail(not_plain_file(target));
  const Failure hard_linked{
      _("CONFIG.TXT on the drive has other names (hard links). Remove it from the drive, then write again.")};
  if (status && status->st_nlink > 1) return hard_linked;
  const bool existed = status.has_value();
  auto fd = open_retrying(root, target, O_RDWR | O_CREAT | no_follow, 0666);
  if (!fd) return fd.failure();
  // The name may have been given another file since it was looked at; the opened one decides.
  auto opened = plain_file_on_drive(host, fd->get(), drive, target);
  if (opened && opened->st_nlink > 1) opened = hard_linked;
  if (!opened) {
    if (!existed) ::unlinkat(root, target, 0);
    return opened.failure();
  }
  auto old_bytes = read_all(fd->get());
  if (!old_bytes) return old_bytes.failure();

  Status outcome = rewrite_from_start(fd->get(), text);
  if (outcome) outcome = host.full_flush(fd->get());
  if (!outcome) {
    if (existed) {
      if (rewrite_from_start(fd->get(), old_bytes.value())) (void)host.full_flush(fd->get());
    } else {
      ::unlinkat(root, target, 0);
    }
    return outcome;
  }
  return close_checked(fd.value());
}

// Where the drive's files are: a drive found unmounted is mounted first, where the host can.
Expected<std::optional<std::filesystem::path>> mount_point_of(const Host& host, const FoundDrive& drive) {
  if (drive.mount_point) return drive.mount_point;
  if (!host.mount) return std::optional<std::filesystem::path>{};
  auto mounted = host.mount(drive);
  if (!mounted) return mounted.failure();
  return std::optional<std::filesystem::path>{std::move(mounted.value())};
}

// Writes the text to the drive mounted at `mount_point`; `gone` is the sentence for a drive that is no
// longer there.
Status write_config_at(const Host& host, const std::filesystem::path& mount_point, std::string_view text,
                       std::string_view label, const Failure& gone) {
  auto root = open_retrying(AT_FDCWD, mount_point.c_str(), O_RDONLY | O_DIRECTORY);
  if (!root) return root.failure();
  const int folder = root->get();
  // The search looked at the path; a drive detached since leaves its empty mount point there, a folder on
  // the computer's own disk. The folder that was opened is the one written to, so it decides.
  if (!opened_folder_passes(host, folder)) return gone;
  struct stat status {};
  if (::fstat(folder, &status) != 0) return last_error();
  const FileSystemId drive = file_system_of(host, folder, status);

  // TRANSLATORS: {label} is the logger's drive label (R-7350).
  const Failure busy{
      _("Another program is writing to this {label}; try again when it is done.", {{"label", label}})};
  // The turn is held until `root` closes, after the folder's flush.
  if (auto turn = take_writers_turn(folder, busy); !turn) return turn;
  if (auto written = write_temp(host, folder, drive, text); !written) return written;
  // A rename never follows a link at CONFIG.TXT: it replaces the link itself.
  if (::renameat(folder, temp, folder, target) != 0) {
    // The rename was refused (the error is dropped): write the target in place instead.
    const Status written = write_target_in_place(host, folder, drive, text);
    // The temp is of no use now, whatever the outcome; one that cannot be removed goes with the next
    // write.
    ::unlinkat(folder, temp, 0);
    if (!written) return written;
  }
  return flush_directory(host, folder);
}

Failure nul_in_text() {
  return fail(_("The configuration text contains a NUL character, which CONFIG.TXT cannot hold."));
}

}  // namespace

Status write_config_to_device(std::string_view device_id, std::string_view text,
                              const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return detail::unsupported_device(device_id);
  if (contains_nul(text)) return nul_in_text();
  const std::string l(*label);
  const Failure not_found{schema::sentences::drive_not_found(l)};
  auto located = detail::locate_single_drive(device_id, host);
  if (!located) return located.failure();
  if (!located.value()) return not_found;
  auto mount_point = mount_point_of(host, *located.value());
  if (!mount_point) return mount_point.failure();
  if (!mount_point.value()) return not_found;
  return write_config_at(host, *mount_point.value(), text, l, not_found);
}

Status write_config_to_drive(std::string_view device_id, std::string_view path, std::string_view text,
                             const VolumeHost& host) {
  return write_config_to_logger(logger_at(device_id, path, host), text, host);
}

Status write_config_to_logger(const LoggerAt& logger, std::string_view text, const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(logger.device_id, host);
  if (!label) return detail::unsupported_device(logger.device_id);
  if (contains_nul(text)) return nul_in_text();
  if (!logger.mount_point) return logger.mount_point.failure();
  return write_config_at(host, logger.mount_point.value(), text, *label,
                         detail::not_mounted_at(*label, logger.path));
}

}  // namespace veltrana::volume
