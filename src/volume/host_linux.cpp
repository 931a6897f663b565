// Linux: the loggers UDisks2 knows together with the mounts of the roots it does not (a tmpfs, a bind
// mount), which entries of the mount roots are drives, how a mount is told apart, fsync as the full
// flush, and the desktop's services for mount, watch, eject and reveal (linux_desktop.hpp,
// linux_udisks.hpp).
#include "volume/host_linux.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "linux_desktop.hpp"
#include "linux_udisks.hpp"
#include "support/system_calls.hpp"
#include "support/unique_fd.hpp"
#include "volume/drive_merge.hpp"

namespace veltrana::volume {
namespace {

bool is_octal_digit(char c) { return c >= '0' && c <= '7'; }

// A mount point as /proc/self/mountinfo writes it: blank, tab, newline and backslash as octal escapes.
std::string unescape_mount_point(const std::string& field) {
  std::string path;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size() && is_octal_digit(field[i + 1]) &&
        is_octal_digit(field[i + 2]) && is_octal_digit(field[i + 3])) {
      path += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      path += field[i];
    }
  }
  return path;
}

// A bind mount of a folder of the same file system keeps its parent's device; only the mount table
// tells it apart.
bool listed_as_mount_point(const std::string& path) {
  std::ifstream table("/proc/self/mountinfo");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string id, parent, device, root, mount_point;
    if (fields >> id >> parent >> device >> root >> mount_point &&
        unescape_mount_point(mount_point) == path) {
      return true;
    }
  }
  return false;
}

// Where the open folder is, as the kernel names it now.
std::optional<std::string> opened_path(int fd) {
  std::error_code error;
  auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
  if (error) return std::nullopt;
  return path.string();
}

std::optional<std::uint64_t> mount_id_of(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0) return std::nullopt;
  if ((status.stx_mask & STATX_MNT_ID) == 0) return std::nullopt;
  return status.stx_mnt_id;
}

// A mount is where the mount changes on the way up. Without mount ids, a change of device says so, and
// for a bind mount of a folder of the same file system only the mount table does.
bool is_mount_root(int directory) {
  const UniqueFd parent(::openat(directory, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent) return false;
  const auto self_mount = mount_id_of(directory);
  const auto parent_mount = mount_id_of(parent.get());
  if (self_mount && parent_mount) return *self_mount != *parent_mount;
  struct stat self {};
  struct stat above {};
  if (::fstat(directory, &self) != 0 || ::fstat(parent.get(), &above) != 0) return false;
  if (self.st_dev != above.st_dev) return true;
  const auto path = opened_path(directory);
  return path && listed_as_mount_point(*path);
}

bool has_file_system_mounted(const std::filesystem::path& directory) {
  const UniqueFd opened(::open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  return opened && is_mount_root(opened.get());
}

// The eject goes through UDisks2, which cannot take a mount it does not know.
std::vector<FoundDrive> list_drives(const Host& host, std::string_view label,
                                    linux_host_detail::DiskService& service) {
  std::vector<FoundDrive> in_roots = scan_mount_roots(host, label);
  for (auto& drive : in_roots) drive.ejectable = false;
  return merge_drive_lists(linux_host_detail::udisks_drives(label, service), std::move(in_roots),
                           same_mounted_place);
}

}  // namespace

Host linux_host(std::vector<std::filesystem::path> mount_roots, DiskServiceTries tries) {
  // Shared by the host's calls, and by its copies: the connection and the memory are the host's own, not
  // the process's.
  auto service = std::make_shared<linux_host_detail::DiskService>(tries);
  return Host{
      .mount_roots = std::move(mount_roots),
      .drive_rule = DriveRule::mounted_file_system,
      .list_drives = [service](const Host& host,
                               std::string_view label) { return list_drives(host, label, *service); },
      .mount =
          [service](const FoundDrive& drive) { return linux_host_detail::udisks_mount(drive, *service); },
      .watch_drives =
          [service](DrivesChanged changed) {
            return linux_host_detail::watch_drives_and_mounts(service, std::move(changed));
          },
      .eject = [service](const std::string& path) { return linux_host_detail::udisks_eject(path, *service); },
      .reveal = linux_host_detail::desktop_reveal,
      .has_file_system_mounted = has_file_system_mounted,
      .is_mount_root = is_mount_root,
      .mount_id_of = mount_id_of,
      .full_flush = flush_file,
      .full_flush_folder = fsync_directory,
  };
}

}  // namespace veltrana::volume
