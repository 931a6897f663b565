#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "schema/sentences.hpp"
#include "support/ascii.hpp"
#include "support/directory_handle.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"
#include "volume/volume_host.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

bool is_directory_following_links(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The switch has no default, so that a compiler can warn about a DriveRule left out; a value
// outside the enum is refused by the last return.
bool passes(const Host& host, const std::filesystem::path& path) {
  switch (host.drive_rule) {
    case DriveRule::any_directory:
      return true;
    case DriveRule::mounted_file_system:
      return host.has_file_system_mounted(path);
  }
  return false;
}

void append_matches(std::vector<std::filesystem::path>& matches, const std::filesystem::path& root,
                    std::string_view label, const Host& host) {
  const DirectoryHandle dir = open_directory(root.c_str());
  // A root that cannot be opened adds no matches and is not an error, so the other roots are still
  // searched.
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!name_matches_label(name, label)) continue;
    // The name is copied because it points into the directory entry, which the next readdir may
    // overwrite.
    std::filesystem::path path = root / std::string(name);
    if (is_directory_following_links(path) && passes(host, path)) matches.push_back(std::move(path));
  }
}

}  // namespace

namespace detail {

std::optional<std::string_view> label_for_device(std::string_view device_id, const Host& host) {
  const Device* device = find_device(host.devices, device_id);
  if (device == nullptr) return std::nullopt;
  return device->label;
}

Failure unsupported_device(std::string_view device_id) {
  // A NUL byte would be invisible in the message, and "r7350\0" would read as a supported id.
  std::string shown;
  for (const char c : device_id) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  // TRANSLATORS: {id} is the id the page sent for a logger, as it was sent.
  return fail(_("Unsupported device id for volume detection: {id}", {{"id", shown}}));
}

Expected<std::optional<FoundDrive>> locate_single_drive(std::string_view device_id, const Host& host) {
  const auto label = label_for_device(device_id, host);
  if (!label) return unsupported_device(device_id);
  auto drives = host.list_drives(host, *label);
  if (drives.empty()) return std::optional<FoundDrive>{};
  if (drives.size() > 1) {
    return fail(schema::sentences::several_drives_labeled(*label));
  }
  return std::optional<FoundDrive>{std::move(drives.front())};
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

Failure not_mounted_at(std::string_view label, std::string_view path) {
  // TRANSLATORS: {label} is the logger's drive label (R-7350); {path} the folder it was looked for at.
  return fail(_("No {label} is mounted at {path}. Plug it in and wait until it appears, then try again.",
                {{"label", label}, {"path", utf8_lossy(path)}}));
}

Expected<std::filesystem::path> mounted_drive_at(std::string_view label, std::string_view path,
                                                 const std::vector<FoundDrive>& drives) {
  const FoundDrive* found = nullptr;
  for (const auto& drive : drives) {
    if (!drive.mount_point || path_text(*drive.mount_point) != path) continue;
    // Two mount points whose names differ only in bytes that are not UTF-8 read as the same text; the
    // page cannot have meant either one in particular.
    if (found != nullptr) return not_mounted_at(label, path);
    found = &drive;
  }
  if (found == nullptr) return not_mounted_at(label, path);
  return *found->mount_point;
}

Expected<std::filesystem::path> locate_mounted_drive(std::string_view device_id, std::string_view path,
                                                     const Host& host) {
  const auto label = label_for_device(device_id, host);
  if (!label) return unsupported_device(device_id);
  return mounted_drive_at(*label, path, host.list_drives(host, *label));
}

}  // namespace detail

// Absent values are written as null, so the object has the same keys whatever was found.
nlohmann::ordered_json to_json(const VolumeInfo& info) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["present"] = info.present;
  json["path"] = info.path ? nlohmann::ordered_json(*info.path) : nlohmann::ordered_json(nullptr);
  json["label"] = info.label ? nlohmann::ordered_json(*info.label) : nlohmann::ordered_json(nullptr);
  json["matchCount"] = info.match_count;
  json["ambiguous"] = info.ambiguous;
  return json;
}

VolumeHost::VolumeHost(Host host) : host_(std::make_shared<const Host>(std::move(host))) {}

namespace detail {

bool unicode_name_matches_label(std::string_view name, std::string_view label) {
  const std::string name_text = utf8_lossy(name);
  const std::string label_text = utf8_lossy(label);
  return equal_ignoring_ascii_case(trim_unicode_white_space(name_text), trim_unicode_white_space(label_text));
}

}  // namespace detail

namespace {

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The Unicode white space within ASCII: tab, line feed, vertical tab, form feed, carriage return, blank.
bool is_ascii_white_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view trim_ascii_white_space(std::string_view text) {
  while (!text.empty() && is_ascii_white_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_ascii_white_space(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool name_matches_label(std::string_view name, std::string_view label) {
  // A mount root's entries are nearly all ASCII names: valid UTF-8 as they are, whose only white space
  // is ASCII's. They need neither the lossy copy nor the Unicode trimming, which would be most of a scan.
  if (is_ascii(name) && is_ascii(label)) {
    return equal_ignoring_ascii_case(trim_ascii_white_space(name), trim_ascii_white_space(label));
  }
  return detail::unicode_name_matches_label(name, label);
}

std::vector<std::filesystem::path> find_all_matching_volumes(std::string_view label, const Host& host) {
  std::vector<std::filesystem::path> matches;
  for (const auto& root : host.mount_roots) append_matches(matches, root, label, host);
  return matches;
}

// A path is one drive here: folders that match under two roots count as two drives, and only the
// mount fields are filled.
std::vector<FoundDrive> scan_mount_roots(const Host& host, std::string_view label) {
  std::vector<FoundDrive> drives;
  for (auto& path : find_all_matching_volumes(label, host)) {
    drives.push_back({.mount_point = path, .mount_points = {path}});
  }
  return drives;
}

std::span<const Device> known_devices(const VolumeHost& host) { return host.shape().devices; }

Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(device_id, host);
  if (!label) return detail::unsupported_device(device_id);
  const auto drives = host.list_drives(host, *label);
  VolumeInfo info;
  info.match_count = static_cast<std::uint32_t>(drives.size());
  info.present = drives.size() == 1;
  info.ambiguous = drives.size() >= 2;
  if (!drives.empty()) info.label = std::string(*label);
  // A drive not mounted yet has no path to show; the write mounts it.
  if (info.present && drives.front().mount_point) info.path = detail::path_text(*drives.front().mount_point);
  return info;
}

}  // namespace veltrana::volume
