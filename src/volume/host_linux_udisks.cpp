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

bool is_mounted_at(UDisksFilesystem* filesystem, const std::string& path) {
  const gchar* const* points = udisks_filesystem_get_mount_points(filesystem);
  for (; points != nullptr && *points != nullptr; ++points) {
    if (path == *points) return true;
  }
  return false;
}

// The object whose file system is mounted at the path (as given, or with its links resolved).
UDisksObject* find_mounted(UDisksClient* client, const std::string& path) {
  const std::string wanted = real_path(path);
  g_autolist(GDBusObject) objects =
      g_dbus_object_manager_get_objects(udisks_client_get_object_manager(client));
  for (GList* item = objects; item != nullptr; item = item->next) {
    UDisksObject* object = UDISKS_OBJECT(item->data);
    UDisksFilesystem* filesystem = udisks_object_peek_filesystem(object);
    if (filesystem != nullptr && (is_mounted_at(filesystem, wanted) || is_mounted_at(filesystem, path))) {
      return object;
    }
  }
  return nullptr;
}

// The loop device under the block: the block itself, or the table of the partition it is.
UDisksLoop* loop_of(UDisksClient* client, UDisksObject* object) {
  if (UDisksLoop* loop = udisks_object_peek_loop(object)) return loop;
  UDisksPartition* partition = udisks_object_peek_partition(object);
  if (partition == nullptr) return nullptr;
  const gchar* table = udisks_partition_get_table(partition);
  if (table == nullptr || std::string_view(table) == "/") return nullptr;
  UDisksObject* table_object = udisks_client_peek_object(client, table);
  return table_object != nullptr ? udisks_object_peek_loop(table_object) : nullptr;
}

bool is_busy(const GError* error) {
  g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
  return (remote != nullptr && std::string_view(remote) == "org.freedesktop.UDisks2.Error.DeviceBusy") ||
         std::string_view(error->message).find("target is busy") != std::string_view::npos;
}

Status eject_with(UDisksClient* client, const std::string& path) {
  UDisksObject* object = find_mounted(client, path);
  if (object == nullptr) return fail(std::string(kEjectFailed));
  UDisksFilesystem* filesystem = udisks_object_peek_filesystem(object);
  set_call_timeout(filesystem, kUnmountTimeoutMs);
  g_autoptr(GError) error = nullptr;
  if (!udisks_filesystem_call_unmount_sync(filesystem, no_interaction_options(), nullptr, &error)) {
    return fail(std::string(is_busy(error) ? kDriveBusy : kEjectFailed));
  }
  // Unmounted, the file system is complete on the medium and the drive is safe to unplug; powering it off
  // only spares the desktop's warning, so a drive that refuses it still counts as ejected.
  UDisksBlock* block = udisks_object_peek_block(object);
  g_autoptr(UDisksDrive) drive =
      block != nullptr ? udisks_client_get_drive_for_block(client, block) : nullptr;
  if (drive != nullptr) {
    set_call_timeout(drive, kPowerOffTimeoutMs);
    if (udisks_drive_get_can_power_off(drive)) {
      udisks_drive_call_power_off_sync(drive, no_interaction_options(), nullptr, nullptr);
    } else if (udisks_drive_get_ejectable(drive)) {
      udisks_drive_call_eject_sync(drive, no_interaction_options(), nullptr, nullptr);
    }
  }
  if (UDisksLoop* loop = loop_of(client, object)) {
    set_call_timeout(loop, kLookupTimeoutMs);
    udisks_loop_call_delete_sync(loop, no_interaction_options(), nullptr, nullptr);
  }
  return done;
}

}  // namespace

GVariant* no_interaction_options() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "auth.no_user_interaction", g_variant_new_boolean(TRUE));
  return g_variant_builder_end(&options);
}

Status udisks_eject(const std::string& path, UnansweredService* unanswered) {
  return with_thread_context([&](GMainContext*) -> Status {
    const auto udisks = connect_to_udisks(nullptr, unanswered);
    if (!udisks) return fail(std::string(kEjectFailed));
    return eject_with(udisks->client.get(), path);
  });
}

}  // namespace veltrana::volume::linux_host_detail
