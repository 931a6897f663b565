// The loggers UDisks2 knows, mounted or not, and their mount: what finds a logger the mount roots cannot
// (one not mounted yet, or one mounted under another name, as a second logger is).
#include <glib.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux_udisks.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

constexpr int kMountTimeoutMs = 30'000;

constexpr std::string_view kMountNotAllowed =
    "This computer does not allow mounting the drive without a password. Mount it in your file manager, "
    "then try again.";
constexpr std::string_view kMountBusy =
    "The drive is busy: the system is still working on it. Wait a moment, then mount it again.";
constexpr std::string_view kCannotMount = "The system cannot mount the file system on this drive.";

// UDisks2 gives an empty text, or 0, for what it does not know.
std::optional<std::string> known(const gchar* text) {
  if (text == nullptr || *text == '\0') return std::nullopt;
  return std::string(text);
}

std::optional<std::string> drive_name_of(UDisksDrive* drive) {
  if (drive == nullptr) return std::nullopt;
  const auto vendor = known(udisks_drive_get_vendor(drive));
  const auto model = known(udisks_drive_get_model(drive));
  if (vendor && model) return *vendor + " " + *model;
  return vendor ? vendor : model;
}

// The logger the object is, when its block device carries a file system under the label; an object
// without the interfaces or the properties of one is not a logger.
std::optional<FoundDrive> logger_of(UDisksClient* client, UDisksObject* object, std::string_view label) {
  UDisksBlock* block = udisks_object_peek_block(object);
  UDisksFilesystem* filesystem = udisks_object_peek_filesystem(object);
  if (block == nullptr || filesystem == nullptr) return std::nullopt;
  const gchar* id_label = udisks_block_get_id_label(block);
  const auto device = known(udisks_block_get_device(block));
  if (id_label == nullptr || !device || !name_matches_label(id_label, label)) return std::nullopt;

  FoundDrive found;
  found.source_object = g_dbus_object_get_object_path(G_DBUS_OBJECT(object));
  g_autoptr(UDisksDrive) drive = udisks_client_get_drive_for_block(client, block);
  found.identity.device = device;
  found.identity.drive_name = drive_name_of(drive);
  found.identity.serial = drive != nullptr ? known(udisks_drive_get_serial(drive)) : std::nullopt;
  found.identity.file_system_uuid = known(udisks_block_get_id_uuid(block));
  if (const guint64 size = udisks_block_get_size(block); size > 0) found.identity.size = size;
  found.read_only = udisks_block_get_read_only(block) != FALSE;
  const gchar* const* points = udisks_filesystem_get_mount_points(filesystem);
  for (; points != nullptr && *points != nullptr; ++points) found.mount_points.emplace_back(*points);
  if (!found.mount_points.empty()) found.mount_point = found.mount_points.front();
  return found;
}

bool remote_error_starts_with(const GError* error, std::string_view prefix) {
  g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
  return remote != nullptr && std::string_view(remote).starts_with(prefix);
}

// Where UDisks2 says the file system is mounted now, asked afresh rather than from the client's copy.
std::optional<std::filesystem::path> current_mount_point(GDBusConnection* bus, const std::string& object) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.UDisks2", object.c_str(), "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.freedesktop.UDisks2.Filesystem", "MountPoints"), G_VARIANT_TYPE("(v)"),
      G_DBUS_CALL_FLAGS_NONE, kReadTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  g_autoptr(GVariant) boxed = g_variant_get_child_value(reply, 0);
  g_autoptr(GVariant) points = g_variant_get_variant(boxed);
  if (!g_variant_is_of_type(points, G_VARIANT_TYPE("aay")) || g_variant_n_children(points) == 0) {
    return std::nullopt;
  }
  g_autoptr(GVariant) first = g_variant_get_child_value(points, 0);
  return std::filesystem::path(g_variant_get_bytestring(first));
}

Expected<std::filesystem::path> mount_with(const Udisks& udisks, const FoundDrive& drive) {
  UDisksObject* object = udisks_client_peek_object(udisks.client.get(), drive.source_object.c_str());
  UDisksFilesystem* filesystem = object != nullptr ? udisks_object_peek_filesystem(object) : nullptr;
  if (filesystem == nullptr) return fail(std::string(kCannotMount));
  set_call_timeout(filesystem, kMountTimeoutMs);
  g_autofree gchar* mount_path = nullptr;
  g_autoptr(GError) error = nullptr;
  if (udisks_filesystem_call_mount_sync(filesystem, no_interaction_options(), &mount_path, nullptr, &error)) {
    return std::filesystem::path(mount_path);
  }
  if (remote_error_starts_with(error, "org.freedesktop.UDisks2.Error.AlreadyMounted")) {
    if (auto point = current_mount_point(udisks.bus.get(), drive.source_object)) return *point;
  }
  if (remote_error_starts_with(error, "org.freedesktop.UDisks2.Error.NotAuthorized")) {
    return fail(std::string(kMountNotAllowed));
  }
  if (remote_error_starts_with(error, "org.freedesktop.UDisks2.Error.DeviceBusy")) {
    return fail(std::string(kMountBusy));
  }
  return fail(std::string(kCannotMount));
}

}  // namespace

std::vector<FoundDrive> udisks_drives(std::string_view label, UnansweredService* unanswered) {
  return with_thread_context([&](GMainContext*) {
    std::vector<FoundDrive> drives;
    const auto udisks = connect_to_udisks(nullptr, unanswered);
    if (!udisks) return drives;
    UDisksClient* client = udisks->client.get();
    g_autolist(GDBusObject) objects =
        g_dbus_object_manager_get_objects(udisks_client_get_object_manager(client));
    for (GList* item = objects; item != nullptr; item = item->next) {
      if (auto found = logger_of(client, UDISKS_OBJECT(item->data), label))
        drives.push_back(std::move(*found));
    }
    return drives;
  });
}

Expected<std::filesystem::path> udisks_mount(const FoundDrive& drive, UnansweredService* unanswered) {
  return with_thread_context([&](GMainContext*) -> Expected<std::filesystem::path> {
    const auto udisks = connect_to_udisks(nullptr, unanswered);
    if (!udisks) return fail(std::string(kCannotMount));
    return mount_with(*udisks, drive);
  });
}

}  // namespace veltrana::volume::linux_host_detail
