#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "drive_files.hpp"
#include "internal.hpp"
#include "support/file_io.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

using detail::FileSystemId;

Failure unreadable(std::string_view name, std::string_view reason) {
  // TRANSLATORS: {name} is a file at the logger's drive's root, such as INFO.TXT; {error} the system's
  // reason.
  return fail(_("{name} on the drive could not be read: {error}", {{"name", name}, {"error", reason}}));
}

// The file named `name` at the drive's root, or none when there is no such name.
Expected<std::optional<DriveFile>> read_drive_file(const Host& host, int root, const FileSystemId& drive,
                                                   const char* name) {
  const int opened =
      retry_on_eintr([&] { return ::openat(root, name, O_RDONLY | O_CLOEXEC | detail::no_follow); });
  if (opened < 0) {
    const int error = errno;
    if (error == ENOENT) return std::optional<DriveFile>{};
    // O_NOFOLLOW answers a link with ELOOP; a socket cannot be opened at all (ENXIO).
    if (error == ELOOP) {
      return fail(_("{name} on the drive is a symbolic link. Remove it from the drive, then try again.",
                    {{"name", name}}));
    }
    if (error == ENXIO) return fail(detail::not_plain_file(name, detail::NextStep::try_again));
    return unreadable(name, system_error_text(error));
  }
  UniqueFd fd(opened);
  auto status = detail::plain_file_on_drive(host, fd.get(), drive, name, detail::NextStep::try_again);
  if (!status) return status.failure();

  const Failure too_large{
      _("{name} on the drive is larger than 64 KiB, so it was not read.", {{"name", name}})};
  const auto size = static_cast<std::size_t>(std::max<off_t>(status->st_size, 0));
  if (size > largest_drive_file) return too_large;
  // One byte past the bound tells a file that grew since fstat from one that is exactly at it.
  auto bytes = read_up_to(fd.get(), largest_drive_file + 1, size);
  if (!bytes) return unreadable(name, bytes.error());
  if (bytes->size() > largest_drive_file) return too_large;
  return std::optional<DriveFile>{
      DriveFile{utf8_lossy(bytes.value()), std::to_string(status->st_mtim.tv_sec)}};
}

nlohmann::ordered_json file_json(const std::optional<DriveFile>& file) {
  // Becomes JSON null, so the key stays in the answer when the file is absent.
  if (!file) return nullptr;
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["text"] = file->text;
  json["modifiedAt"] = file->modified_at;
  return json;
}

}  // namespace

nlohmann::ordered_json to_json(const DeviceFiles& files) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["config"] = file_json(files.config);
  json["info"] = file_json(files.info);
  return json;
}

namespace {

// A logger's drive root as both the read and the look at its recordings open it: found at `path` among
// the device's mounted loggers, opened, and checked against the host's drive rule on the folder that was
// opened (the lookup saw the path; the folder opened is the one read, so it decides).
struct OpenedRoot {
  UniqueFd fd;
  detail::FileSystemId drive;
};

Expected<OpenedRoot> open_root(std::string_view device_id, std::string_view path, const Host& host) {
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return detail::unsupported_device(device_id);
  auto mount_point = detail::locate_mounted_drive(device_id, path, host);
  if (!mount_point) return mount_point.failure();
  auto root = detail::open_retrying(AT_FDCWD, mount_point->c_str(), O_RDONLY | O_DIRECTORY);
  if (!root) return root.failure();
  if (!detail::opened_folder_passes(host, root->get())) return detail::not_mounted_at(*label, path);
  struct stat status {};
  if (::fstat(root->get(), &status) != 0) return detail::last_error();
  const detail::FileSystemId drive = detail::file_system_of(host, root->get(), status);
  return OpenedRoot{std::move(root.value()), drive};
}

}  // namespace

Expected<DeviceFiles> read_device_files(std::string_view device_id, std::string_view path,
                                        const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  auto root = open_root(device_id, path, host);
  if (!root) return root.failure();
  DeviceFiles files;
  auto config = read_drive_file(host, root->fd.get(), root->drive, "CONFIG.TXT");
  if (!config) return config.failure();
  files.config = std::move(config.value());
  auto info = read_drive_file(host, root->fd.get(), root->drive, "INFO.TXT");
  if (!info) return info.failure();
  files.info = std::move(info.value());
  return files;
}

Expected<DriveRoot> open_drive_root(std::string_view device_id, std::string_view path,
                                    const VolumeHost& volume_host) {
  auto root = open_root(device_id, path, volume_host.shape());
  if (!root) return root.failure();
  return DriveRoot(volume_host, std::move(root->fd), root->drive.mount, root->drive.device);
}

bool DriveRoot::holds(int fd, const struct stat& status) const {
  const FileSystemId file = detail::file_system_of(host_.shape(), fd, status);
  return detail::same_file_system(file, {mount_, static_cast<dev_t>(device_)});
}

bool DriveRoot::still_there() const {
  struct stat status {};
  return ::fstat(root_.get(), &status) == 0 && detail::opened_folder_passes(host_.shape(), root_.get());
}

}  // namespace veltrana::volume
