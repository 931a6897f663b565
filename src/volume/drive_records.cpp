// The commands about every logger of the device, mounted or not: listing them, mounting one, and the
// watch that announces their changes. Which loggers there are and how they mount is the host's.
#include <sys/statvfs.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"
#include "volume/volume_host.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

template <class T>
nlohmann::ordered_json or_null(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

// A mount point that cannot be asked counts as writable: the write then says what is wrong.
bool mounted_read_only(const std::filesystem::path& mount_point) {
  struct statvfs status {};
  return ::statvfs(mount_point.c_str(), &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

// Turns a found drive into the record the commands report. The host is needed because what can be
// done with a drive depends on the calls the host offers, not on the drive alone.
DriveRecord record_of(const FoundDrive& drive, const Host& host) {
  DriveRecord record;
  if (drive.mount_point) record.path = detail::path_text(*drive.mount_point);
  record.mounted = drive.mount_point.has_value();
  record.device = drive.identity.device;
  record.drive_name = drive.identity.drive_name;
  record.serial = drive.identity.serial;
  record.file_system_uuid = drive.identity.file_system_uuid;
  record.size = drive.identity.size;
  // Three things must hold: the drive is not mounted yet, the host has a mount call, and the drive
  // names the source object. can_mount and can_eject are never both true, since one needs a mount
  // and the other its absence.
  record.can_mount = !record.mounted && host.mount != nullptr && !drive.source_object.empty();
  record.can_eject = record.mounted && drive.ejectable;
  // The file system is asked only when the drive is mounted and not already flagged read-only.
  record.read_only = drive.read_only || (drive.mount_point && mounted_read_only(*drive.mount_point));
  return record;
}

}  // namespace

// Every key is written for every drive, with null for an absent value, so a reader can tell
// unmounted ("path": null) without testing for missing keys. The ordered type keeps the keys in
// the order set here.
nlohmann::ordered_json to_json(const DriveRecord& record) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["path"] = or_null(record.path);
  json["mounted"] = record.mounted;
  json["device"] = or_null(record.device);
  json["driveName"] = or_null(record.drive_name);
  json["serial"] = or_null(record.serial);
  json["fileSystemUuid"] = or_null(record.file_system_uuid);
  json["size"] = or_null(record.size);
  json["canMount"] = record.can_mount;
  json["canEject"] = record.can_eject;
  json["readOnly"] = record.read_only;
  return json;
}

// An unsupported device is a failure, while a supported one with no drive found is a success with
// an empty list.
Expected<std::vector<DriveRecord>> list_device_drives(std::string_view device_id,
                                                      const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return detail::unsupported_device(device_id);
  std::vector<DriveRecord> records;
  for (const auto& drive : host.list_drives(host, *label)) records.push_back(record_of(drive, host));
  return records;
}

LoggerAt logger_at(std::string_view device_id, std::string_view path, const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  // Starts with the unsupported-device failure in place, so the early return below needs no
  // further work; for a known device it is replaced by the lookup's result.
  LoggerAt logger{std::string(device_id), std::string(path), std::nullopt,
                  detail::unsupported_device(device_id)};
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return logger;
  // One listing serves both the mount point and the record, so the two describe the same moment.
  const auto drives = host.list_drives(host, *label);
  logger.mount_point = detail::mounted_drive_at(*label, path, drives);
  for (const auto& drive : drives) {
    // Compared in the text form that DriveRecord::path carries, so a path taken from a listed
    // record finds its drive again. With no match the record stays empty.
    if (drive.mount_point && detail::path_text(*drive.mount_point) == path) {
      logger.record = record_of(drive, host);
      break;
    }
  }
  return logger;
}

// Mounts a drive only if its device file is among those listed for the device's label, so a caller
// cannot have an unrelated disk mounted by naming it.
Expected<std::string> mount_device_drive(std::string_view device_id, std::string_view device,
                                         const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return detail::unsupported_device(device_id);
  const auto drives = host.list_drives(host, *label);
  const auto drive = std::find_if(drives.begin(), drives.end(), [&](const FoundDrive& found) {
    return found.identity.device && *found.identity.device == device;
  });
  // Tested before the search result is used, so an empty name gets its own sentence instead of one
  // with a blank where the device should be.
  if (device.empty()) return fail(_("No drive was named, so nothing was mounted."));
  if (drive == drives.end()) {
    // TRANSLATORS: {device} is a drive's device file, such as /dev/sdb1; {label} the logger's drive label.
    return fail(_("{device} is not a drive labeled {label}, so it was not mounted.",
                  {{"device", utf8_lossy(device)}, {"label", *label}}));
  }
  // Already mounted counts as success and returns the present mount point, so asking twice mounts
  // once.
  if (drive->mount_point) return detail::path_text(*drive->mount_point);
  if (!host.mount)
    return fail(_("This system cannot mount the file system of {label}.", {{"label", *label}}));
  auto mounted = host.mount(*drive);
  if (!mounted) return mounted.failure();
  return detail::path_text(mounted.value());
}

DriveWatch watch_device_drives(std::string_view device_id, const VolumeHost& volume_host,
                               std::function<void()> changed) {
  const Host& host = volume_host.shape();
  // The label is only checked, not handed to the host's watch, and the callback takes no
  // arguments: the caller lists the drives again to learn what changed.
  if (!detail::label_for_device(device_id, host) || !host.watch_drives || !changed) return {};
  auto stop = host.watch_drives(std::move(changed));
  if (!stop) return {};
  return DriveWatch(std::move(stop));
}

}  // namespace veltrana::volume
