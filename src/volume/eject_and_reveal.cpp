// The eject and reveal commands: which drive or path, checked here; how, the host's own.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "internal.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"
#include "volume/volume_host.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {

Status eject_device_volume(std::string_view device_id, const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return detail::unsupported_device(device_id);
  auto located = detail::locate_single_drive(device_id, host);
  if (!located) return located.failure();
  const auto& drive = located.value();
  // The lookup can succeed and still hold no drive, or one that is not mounted; both end here,
  // apart from a lookup that failed.
  if (!drive || !drive->mount_point) return fail(_("{label} is not currently mounted.", {{"label", *label}}));
  // The path's own bytes: a lossy text could name another folder.
  return host.eject(drive->mount_point->native());
}

Status eject_device_drive(std::string_view device_id, std::string_view path, const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  auto mount_point = detail::locate_mounted_drive(device_id, path, host);
  if (!mount_point) return mount_point.failure();
  // The host gets the mount point that the lookup returned, not the caller's text, and as the
  // path's own bytes.
  return host.eject(mount_point.value().native());
}

Status reveal_path(std::string_view path, const VolumeHost& volume_host) {
  // A C string ends at the first NUL, so a host passing the path on as one would reveal another
  // place: "/a", NUL, "b" would be read as "/a".
  if (contains_nul(path)) return fail(_("The path contains a NUL character, which no file name can hold."));
  return volume_host.shape().reveal(std::string(path));
}

}  // namespace veltrana::volume
