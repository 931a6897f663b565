#include "drive_files.hpp"

#include <functional>

#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/translate.hpp"

namespace veltrana::volume::detail {

// Either tells that a file is on the drive: the same mount (the files of an overlay report the device of
// their layer, not the overlay's), or the same device (a file of the drive mounted over another of its
// names is on a mount of its own).
bool same_file_system(const FileSystemId& a, const FileSystemId& b) {
  return (a.mount && b.mount && *a.mount == *b.mount) || a.device == b.device;
}

Failure last_error() { return fail(last_system_error_text()); }

Expected<UniqueFd> open_retrying(int folder, const char* name, int flags, mode_t mode) {
  const int fd = retry_on_eintr([&] { return ::openat(folder, name, flags | O_CLOEXEC, mode); });
  if (fd < 0) return last_error();
  return UniqueFd(fd);
}

FileSystemId file_system_of(const Host& host, int fd, const struct stat& status) {
  return {host.mount_id_of(fd), status.st_dev};
}

std::string not_plain_file(std::string_view name, NextStep next) {
  // TRANSLATORS: {name} is a file at the logger's drive's root, such as CONFIG.TXT.
  if (next == NextStep::write_again)
    return _("{name} on the drive is not a plain file. Remove it from the drive, then write again.",
             {{"name", name}});
  return _("{name} on the drive is not a plain file. Remove it from the drive, then try again.",
           {{"name", name}});
}

Expected<struct stat> plain_file_on_drive(const Host& host, int fd, const FileSystemId& drive,
                                          std::string_view name, NextStep next) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return last_error();
  if (!S_ISREG(status.st_mode) || !same_file_system(file_system_of(host, fd, status), drive)) {
    return fail(not_plain_file(name, next));
  }
  return status;
}

bool opened_folder_passes(const Host& host, int folder) {
  switch (host.drive_rule) {
    case DriveRule::any_directory:
      return true;
    case DriveRule::mounted_file_system:
      return host.is_mount_root(folder);
  }
  return false;
}

}  // namespace veltrana::volume::detail
