// Linux eject: UDisks2 on the system bus unmounts the file system and makes its drive safe to unplug,
// whatever the desktop (with or without gvfs) and without a child program.
#include <glib.h>
#include <stdlib.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "linux_desktop.hpp"
#include "linux_udisks.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

// Powering off answers at once; unmounting first writes the drive's cache out, which on a slow stick
// takes a while, yet never forever.
constexpr int kLookupTimeoutMs = 10'000;
constexpr int kUnmountTimeoutMs = 60'000;
constexpr int kPowerOffTimeoutMs = 30'000;

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : path;
}

constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";
constexpr const char* kLoop = "org.freedesktop.UDisks2.Loop";

bool is_mounted_at(const UdisksObjects& objects, const std::string& object, const std::string& path) {
  const GRef<GVariant> filesystem = objects.properties(object, kFilesystem);
  if (!filesystem) return false;
  for (const auto& point : byte_strings_property(filesystem.get(), "MountPoints")) {
    if (point == path) return true;
  }
  return false;
}

// The object whose file system is mounted at the path (as given, or with its links resolved).
std::optional<std::string> find_mounted(const UdisksObjects& objects, const std::string& path) {
  const std::string wanted = real_path(path);
  for (const auto& object : objects.paths()) {
    if (is_mounted_at(objects, object, wanted) || is_mounted_at(objects, object, path)) return object;
  }
  return std::nullopt;
}

// The loop device under the block: the block itself, or the table of the partition it is.
std::optional<std::string> loop_of(const UdisksObjects& objects, const std::string& object) {
  if (objects.properties(object, kLoop)) return object;
  const GRef<GVariant> partition = objects.properties(object, "org.freedesktop.UDisks2.Partition");
  if (!partition) return std::nullopt;
  const auto table = text_property(partition.get(), "Table");
  if (!table || *table == "/" || !objects.properties(*table, kLoop)) return std::nullopt;
  return table;
}

bool is_busy(const GError* error) {
  if (error == nullptr) return false;
  g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
  return (remote != nullptr && std::string_view(remote) == "org.freedesktop.UDisks2.Error.DeviceBusy") ||
         std::string_view(error->message).find("target is busy") != std::string_view::npos;
}

// A step after the unmount, whose failure leaves the drive safe to unplug all the same.
void call_for_good_measure(DiskService& service, const std::string& object, const char* interface,
                           const char* method, int timeout_ms) {
  (void)service.call(object, interface, method, g_variant_new("(@a{sv})", no_interaction_options()), nullptr,
                     timeout_ms);
}

}  // namespace

GVariant* no_interaction_options() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "auth.no_user_interaction", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&options);
}

Status udisks_eject(const std::string& path, DiskService& service) {
  const auto objects = UdisksObjects::read(service);
  if (!objects) return fail(_(kEjectFailed));
  const auto object = find_mounted(*objects, path);
  if (!object) return fail(_(kEjectFailed));
  const Reply unmounted =
      service.call(*object, kFilesystem, "Unmount", g_variant_new("(@a{sv})", no_interaction_options()),
                   nullptr, kUnmountTimeoutMs);
  if (unmounted.error) return fail(_(is_busy(unmounted.error.get()) ? kDriveBusy : kEjectFailed));
  if (!unmounted.value) return fail(_(kEjectFailed));
  // Unmounted, the file system is complete on the medium and the drive is safe to unplug; powering it off
  // only spares the desktop's warning, so a drive that refuses it still counts as ejected.
  const GRef<GVariant> block = objects->properties(*object, "org.freedesktop.UDisks2.Block");
  const auto drive_path = block ? text_property(block.get(), "Drive") : std::nullopt;
  const GRef<GVariant> drive =
      drive_path && *drive_path != "/" ? objects->properties(*drive_path, kDrive) : nullptr;
  if (drive) {
    if (bool_property(drive.get(), "CanPowerOff")) {
      call_for_good_measure(service, *drive_path, kDrive, "PowerOff", kPowerOffTimeoutMs);
    } else if (bool_property(drive.get(), "Ejectable")) {
      call_for_good_measure(service, *drive_path, kDrive, "Eject", kPowerOffTimeoutMs);
    }
  }
  if (const auto loop = loop_of(*objects, *object)) {
    call_for_good_measure(service, *loop, kLoop, "Delete", kLookupTimeoutMs);
  }
  return done;
}

}  // namespace veltrana::volume::linux_host_detail
