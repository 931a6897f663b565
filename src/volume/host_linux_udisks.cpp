// Linux eject: UDisks2 on the system bus unmounts the file system and makes its drive safe to unplug,
// whatever the desktop (with or without gvfs) and without a child program.
#include <stdlib.h>

#include <memory>
#include <optional>

#include "linux_desktop.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

constexpr const char* kService = "org.freedesktop.UDisks2";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kPartition = "org.freedesktop.UDisks2.Partition";
constexpr const char* kLoop = "org.freedesktop.UDisks2.Loop";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";

// Looking up and powering off answer at once; unmounting first writes the drive's cache out, which on a
// slow stick takes a while, yet never forever.
constexpr int kLookupTimeoutMs = 10'000;
constexpr int kUnmountTimeoutMs = 60'000;
constexpr int kPowerOffTimeoutMs = 30'000;

// What UDisks2 knows of the file system mounted at a path.
struct MountedBlock {
  std::string block;                 // the block device's object, which has the Filesystem interface
  std::optional<std::string> drive;  // its drive's object, when it has one
  bool can_power_off = false;
  bool ejectable = false;
  std::optional<std::string> loop;  // the loop device's object, when the file system lives on one
};

std::string real_path(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  return resolved ? std::string(resolved.get()) : path;
}

GRef<GVariant> interface_of(GVariant* interfaces, const char* name) {
  if (interfaces == nullptr) return nullptr;
  return GRef<GVariant>(g_variant_lookup_value(interfaces, name, G_VARIANT_TYPE("a{sv}")));
}

GRef<GVariant> interfaces_of(GVariant* objects, const std::string& object) {
  return GRef<GVariant>(g_variant_lookup_value(objects, object.c_str(), G_VARIANT_TYPE("a{sa{sv}}")));
}

std::optional<std::string> object_property(GVariant* interface, const char* name) {
  g_autoptr(GVariant) value = g_variant_lookup_value(interface, name, G_VARIANT_TYPE_OBJECT_PATH);
  if (value == nullptr) return std::nullopt;
  std::string path = g_variant_get_string(value, nullptr);
  if (path == "/") return std::nullopt;
  return path;
}

bool boolean_property(GVariant* interface, const char* name) {
  gboolean value = FALSE;
  return interface != nullptr && g_variant_lookup(interface, name, "b", &value) && value;
}

bool is_mounted_at(GVariant* filesystem, const std::string& path) {
  g_autoptr(GVariant) points = g_variant_lookup_value(filesystem, "MountPoints", G_VARIANT_TYPE("aay"));
  if (points == nullptr) return false;
  const gsize count = g_variant_n_children(points);
  for (gsize i = 0; i < count; ++i) {
    g_autoptr(GVariant) point = g_variant_get_child_value(points, i);
    if (path == g_variant_get_bytestring(point)) return true;
  }
  return false;
}

// The loop device under the block: the block itself, or the table of the partition it is.
std::optional<std::string> loop_of(GVariant* objects, const std::string& block, GVariant* interfaces) {
  if (interface_of(interfaces, kLoop)) return block;
  const GRef<GVariant> partition = interface_of(interfaces, kPartition);
  if (!partition) return std::nullopt;
  const auto table = object_property(partition.get(), "Table");
  if (!table) return std::nullopt;
  if (interface_of(interfaces_of(objects, *table).get(), kLoop)) return table;
  return std::nullopt;
}

std::optional<MountedBlock> find_mounted_block(GDBusConnection* bus, const std::string& path) {
  g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
      bus, kService, "/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
      nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"), G_DBUS_CALL_FLAGS_NONE, kLookupTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  g_autoptr(GVariant) objects = g_variant_get_child_value(reply, 0);
  const std::string wanted = real_path(path);
  const gsize count = g_variant_n_children(objects);
  for (gsize i = 0; i < count; ++i) {
    g_autoptr(GVariant) entry = g_variant_get_child_value(objects, i);
    g_autoptr(GVariant) key = g_variant_get_child_value(entry, 0);
    g_autoptr(GVariant) interfaces = g_variant_get_child_value(entry, 1);
    const GRef<GVariant> filesystem = interface_of(interfaces, kFilesystem);
    if (!filesystem || !(is_mounted_at(filesystem.get(), wanted) || is_mounted_at(filesystem.get(), path))) {
      continue;
    }
    MountedBlock found;
    found.block = g_variant_get_string(key, nullptr);
    if (const GRef<GVariant> block = interface_of(interfaces, kBlock)) {
      found.drive = object_property(block.get(), "Drive");
    }
    if (found.drive) {
      const GRef<GVariant> drive = interface_of(interfaces_of(objects, *found.drive).get(), kDrive);
      found.can_power_off = boolean_property(drive.get(), "CanPowerOff");
      found.ejectable = boolean_property(drive.get(), "Ejectable");
    }
    found.loop = loop_of(objects, found.block, interfaces);
    return found;
  }
  return std::nullopt;
}

// The options of every call: never wait for a password dialog that no one may be there to answer.
GVariant* no_interaction_options() {
  GVariantBuilder options;
  g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&options, "{sv}", "auth.no_user_interaction", g_variant_new_boolean(TRUE));
  return g_variant_new("(a{sv})", &options);
}

// Calls a method that takes only options; the error, if any, is kept in `error`.
bool call(GDBusConnection* bus, const std::string& object, const char* interface, const char* method,
          int timeout_ms, GError** error) {
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_sync(bus, kService, object.c_str(), interface, method, no_interaction_options(),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, error);
  return reply != nullptr;
}

bool is_busy(const GError* error) {
  g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
  return (remote != nullptr && std::string_view(remote) == "org.freedesktop.UDisks2.Error.DeviceBusy") ||
         std::string_view(error->message).find("target is busy") != std::string_view::npos;
}

}  // namespace

void Connection::close() {
  if (bus_) g_dbus_connection_close_sync(bus_.get(), nullptr, nullptr);
}

Connection connect_to_bus(GBusType bus) {
  // A connection of our own rather than GIO's shared one, which would keep the first address it saw.
  g_autofree gchar* address = g_dbus_address_get_for_bus_sync(bus, nullptr, nullptr);
  if (address == nullptr) return Connection();
  return Connection(GRef<GDBusConnection>(g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr)));
}

Status udisks_eject(const std::string& path) {
  const Connection bus = connect_to_bus(G_BUS_TYPE_SYSTEM);
  if (!bus) return fail(std::string(kEjectFailed));
  const auto mounted = find_mounted_block(bus.get(), path);
  if (!mounted) return fail(std::string(kEjectFailed));

  g_autoptr(GError) error = nullptr;
  if (!call(bus.get(), mounted->block, kFilesystem, "Unmount", kUnmountTimeoutMs, &error)) {
    return fail(std::string(is_busy(error) ? kDriveBusy : kEjectFailed));
  }
  // Unmounted, the file system is complete on the medium and the drive is safe to unplug; powering it off
  // only spares the desktop's warning, so a drive that refuses it still counts as ejected.
  if (mounted->drive && mounted->can_power_off) {
    call(bus.get(), *mounted->drive, kDrive, "PowerOff", kPowerOffTimeoutMs, nullptr);
  } else if (mounted->drive && mounted->ejectable) {
    call(bus.get(), *mounted->drive, kDrive, "Eject", kPowerOffTimeoutMs, nullptr);
  }
  if (mounted->loop) call(bus.get(), *mounted->loop, kLoop, "Delete", kLookupTimeoutMs, nullptr);
  return done;
}

}  // namespace veltrana::volume::linux_host_detail
