// The loggers UDisks2 knows, mounted or not, and their mount: what finds a logger the mount roots cannot
// (one not mounted yet, or one mounted under another name, as a second logger is).
#include <glib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "linux_udisks.hpp"
#include "support/translate.hpp"

namespace veltrana::volume::linux_host_detail {
namespace {

// A mount has its own limit, apart from kReadTimeoutMs, which bounds the property and object reads
// here.
constexpr int kMountTimeoutMs = 30'000;

constexpr const char* kBlock = "org.freedesktop.UDisks2.Block";
constexpr const char* kFilesystem = "org.freedesktop.UDisks2.Filesystem";
constexpr const char* kDrive = "org.freedesktop.UDisks2.Drive";

// N_ only marks these sentences for translation; udisks_mount translates the one it picks with _()
// when it fails.
constexpr const char* kMountNotAllowed =
    N_("This computer does not allow mounting the drive without a password. Mount it in your file manager, "
       "then try again.");
constexpr const char* kMountBusy =
    N_("The drive is busy: the system is still working on it. Wait a moment, then mount it again.");
constexpr const char* kCannotMount = N_("The system cannot mount the file system on this drive.");

// UDisks2 gives an empty text, or 0, for what it does not know.
std::optional<std::string> known(std::optional<std::string> text) {
  if (!text || text->empty()) return std::nullopt;
  return text;
}

// With both parts known they are joined by a space, "V" and "M" giving "V M"; with one known that
// one stands alone, and with neither the result is none.
std::optional<std::string> drive_name_of(GVariant* drive) {
  if (drive == nullptr) return std::nullopt;
  const auto vendor = known(text_property(drive, "Vendor"));
  const auto model = known(text_property(drive, "Model"));
  if (vendor && model) return *vendor + " " + *model;
  return vendor ? vendor : model;
}

// The drive object a block device belongs to; none for one without ("/").
GRef<GVariant> drive_of(const UdisksObjects& objects, GVariant* block) {
  const auto path = text_property(block, "Drive");
  if (!path || *path == "/") return nullptr;
  return objects.properties(*path, kDrive);
}

// The logger the object is, when its block device carries a file system under the label; an object
// without the interfaces or the properties of one is not a logger.
std::optional<FoundDrive> logger_of(const UdisksObjects& objects, const std::string& object,
                                    std::string_view label) {
  const GRef<GVariant> block = objects.properties(object, kBlock);
  const GRef<GVariant> filesystem = objects.properties(object, kFilesystem);
  if (!block || !filesystem) return std::nullopt;
  // The label is not passed through known, so an empty one still reaches name_matches_label, while
  // an empty device rules the object out.
  const auto id_label = text_property(block.get(), "IdLabel");
  const auto device = known(byte_string_property(block.get(), "Device"));
  if (!id_label || !device || !name_matches_label(*id_label, label)) return std::nullopt;

  FoundDrive found;
  // udisks_mount calls Mount on this object path later, so a drive that loses it can no longer be
  // mounted.
  found.source_object = object;
  const GRef<GVariant> drive = drive_of(objects, block.get());
  found.identity.device = device;
  found.identity.drive_name = drive_name_of(drive.get());
  found.identity.serial = drive ? known(text_property(drive.get(), "Serial")) : std::nullopt;
  found.identity.file_system_uuid = known(text_property(block.get(), "IdUUID"));
  // uint64_property answers 0 for a missing property too, so the size stays none rather than
  // claiming an empty device.
  if (const std::uint64_t size = uint64_property(block.get(), "Size"); size > 0) found.identity.size = size;
  found.read_only = bool_property(block.get(), "ReadOnly");
  for (auto& point : byte_strings_property(filesystem.get(), "MountPoints")) {
    found.mount_points.emplace_back(std::move(point));
  }
  // A file system can be mounted in several places; the first one listed stands for the drive, and
  // an unmounted one leaves mount_point unset.
  if (!found.mount_points.empty()) found.mount_point = found.mount_points.front();
  return found;
}

bool remote_error_starts_with(const GError* error, std::string_view prefix) {
  if (error == nullptr) return false;
  // Only an error the other side sent over D-Bus has a remote name; a local failure such as a
  // timeout gives null here and so matches no prefix.
  g_autofree gchar* remote = g_dbus_error_get_remote_error(error);
  return remote != nullptr && std::string_view(remote).starts_with(prefix);
}

// Where UDisks2 says the file system is mounted now, asked afresh.
std::optional<std::filesystem::path> current_mount_point(DiskService& service, const std::string& object) {
  const Reply reply =
      service.call(object, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", kFilesystem, "MountPoints"), G_VARIANT_TYPE("(v)"), kReadTimeoutMs);
  if (!reply.value) return std::nullopt;
  // The reply is a tuple around a variant, so it takes two steps to reach the array of byte
  // strings: child 0 is the box, and its content is the value.
  g_autoptr(GVariant) boxed = g_variant_get_child_value(reply.value.get(), 0);
  g_autoptr(GVariant) points = g_variant_get_variant(boxed);
  // The "(v)" asked for above does not fix the type inside the variant, so it is checked before
  // reading. An empty array means the file system is not mounted, and then there is no child 0 to
  // take.
  if (!g_variant_is_of_type(points, G_VARIANT_TYPE("aay")) || g_variant_n_children(points) == 0) {
    return std::nullopt;
  }
  g_autoptr(GVariant) first = g_variant_get_child_value(points, 0);
  return std::filesystem::path(g_variant_get_bytestring(first));
}

}  // namespace

// Keeps the whole reply and lists its object paths once, so that callers can walk paths() and look
// each one up with properties().
UdisksObjects::UdisksObjects(GRef<GVariant> objects) : objects_(std::move(objects)) {
  GVariantIter iter;
  g_variant_iter_init(&iter, objects_.get());
  const gchar* path = nullptr;
  GVariant* interfaces = nullptr;
  // The path is borrowed from objects_ and therefore copied below; "@" hands over a new reference
  // to the interfaces at each turn, which must be released or it leaks.
  while (g_variant_iter_next(&iter, "{&o@a{sa{sv}}}", &path, &interfaces)) {
    paths_.emplace_back(path);
    g_variant_unref(interfaces);
  }
}

// One call fetches every object with its interfaces and properties, so a block device and its
// drive are read from the same snapshot. No reply gives none, which differs from a reply without
// objects.
std::optional<UdisksObjects> UdisksObjects::read(DiskService& service) {
  const Reply reply =
      service.call("/org/freedesktop/UDisks2", "org.freedesktop.DBus.ObjectManager", "GetManagedObjects",
                   nullptr, G_VARIANT_TYPE("(a{oa{sa{sv}}})"), kReadTimeoutMs);
  if (!reply.value) return std::nullopt;
  return UdisksObjects(GRef<GVariant>(g_variant_get_child_value(reply.value.get(), 0)));
}

// Looks up the object first, then the interface within it; a miss at either step gives null, which
// logger_of takes as not a logger. The caller owns the reference returned.
GRef<GVariant> UdisksObjects::properties(const std::string& object, const char* interface) const {
  // Text that is not a valid object path cannot be a key of the dictionary; text_property also
  // accepts plain strings, so the caller's path is not certain to be one.
  if (!g_variant_is_object_path(object.c_str())) return nullptr;
  g_autoptr(GVariant) interfaces =
      g_variant_lookup_value(objects_.get(), object.c_str(), G_VARIANT_TYPE("a{sa{sv}}"));
  if (interfaces == nullptr) return nullptr;
  return GRef<GVariant>(g_variant_lookup_value(interfaces, interface, G_VARIANT_TYPE("a{sv}")));
}

std::optional<std::string> text_property(GVariant* properties, const char* name) {
  // No type is asked for in the lookup because two are accepted: plain strings such as "IdLabel"
  // and object paths such as "Drive".
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, name, nullptr);
  if (value == nullptr) return std::nullopt;
  if (!g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) &&
      !g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
    return std::nullopt;
  }
  return std::string(g_variant_get_string(value, nullptr));
}

std::optional<std::string> byte_string_property(GVariant* properties, const char* name) {
  // Paths arrive as zero-terminated bytes, not as D-Bus strings, since a Linux path need not be
  // UTF-8. A property of another type counts as missing.
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, name, G_VARIANT_TYPE_BYTESTRING);
  if (value == nullptr) return std::nullopt;
  return std::string(g_variant_get_bytestring(value));
}

std::vector<std::string> byte_strings_property(GVariant* properties, const char* name) {
  std::vector<std::string> texts;
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, name, G_VARIANT_TYPE_BYTESTRING_ARRAY);
  if (value == nullptr) return texts;
  // Only the array is allocated; the strings in it belong to value. Hence g_autofree frees the
  // array alone, and each string is copied before value is released.
  g_autofree const gchar** items = g_variant_get_bytestring_array(value, nullptr);
  for (const gchar** item = items; item != nullptr && *item != nullptr; ++item) texts.emplace_back(*item);
  return texts;
}

bool bool_property(GVariant* properties, const char* name) {
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, name, G_VARIANT_TYPE_BOOLEAN);
  // A missing property or one of another type reads as false, so read_only is set only when
  // UDisks2 says so.
  return value != nullptr && g_variant_get_boolean(value) != FALSE;
}

std::uint64_t uint64_property(GVariant* properties, const char* name) {
  g_autoptr(GVariant) value = g_variant_lookup_value(properties, name, G_VARIANT_TYPE_UINT64);
  return value != nullptr ? g_variant_get_uint64(value) : 0;
}

// An unanswered read gives an empty list, which the caller cannot tell from a system without
// loggers.
std::vector<FoundDrive> udisks_drives(std::string_view label, DiskService& service) {
  std::vector<FoundDrive> drives;
  const auto objects = UdisksObjects::read(service);
  if (!objects) return drives;
  for (const auto& path : objects->paths()) {
    if (auto found = logger_of(*objects, path, label)) drives.push_back(std::move(*found));
  }
  return drives;
}

Expected<std::filesystem::path> udisks_mount(const FoundDrive& drive, DiskService& service) {
  // Without an object path there is nothing to call Mount on, so this fails before any call is
  // made.
  if (drive.source_object.empty()) return fail(_(kCannotMount));
  const Reply reply = service.call(drive.source_object, kFilesystem, "Mount",
                                   g_variant_new("(@a{sv})", no_interaction_options()), G_VARIANT_TYPE("(s)"),
                                   kMountTimeoutMs);
  if (reply.value) {
    const gchar* mount_path = nullptr;
    g_variant_get(reply.value.get(), "(&s)", &mount_path);
    return std::filesystem::path(mount_path);
  }
  const GError* error = reply.error.get();
  // Something else mounted the drive since it was listed, which is as good as success. The mount
  // points in drive are older than that, so the service is asked again; if it names none, control
  // falls through to the general failure at the end.
  if (remote_error_starts_with(error, "org.freedesktop.UDisks2.Error.AlreadyMounted")) {
    if (auto point = current_mount_point(service, drive.source_object)) return *point;
  }
  // The prefix also covers the longer names UDisks2 has for this refusal, such as
  // NotAuthorizedCanObtain and NotAuthorizedDismissed.
  if (remote_error_starts_with(error, "org.freedesktop.UDisks2.Error.NotAuthorized")) {
    return fail(_(kMountNotAllowed));
  }
  if (remote_error_starts_with(error, "org.freedesktop.UDisks2.Error.DeviceBusy")) {
    return fail(_(kMountBusy));
  }
  // Everything else ends here, including a timeout or a bus failure, which carries no remote error
  // name.
  return fail(_(kCannotMount));
}

}  // namespace veltrana::volume::linux_host_detail
