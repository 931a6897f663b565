#include <dirent.h>
#include <sys/stat.h>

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
#include "support/ascii.hpp"
#include "support/directory_handle.hpp"
#include "support/text.hpp"
#include "volume/volume_host.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

bool is_directory_following_links(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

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
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!name_matches_label(name, label)) continue;
    std::filesystem::path path = root / std::string(name);
    if (is_directory_following_links(path) && passes(host, path)) matches.push_back(std::move(path));
  }
}

}  // namespace

namespace detail {

std::optional<std::string_view> label_for_device(std::string_view device_id) {
  if (device_id == "r7350") return "R-7350";
  return std::nullopt;
}

Failure unsupported_device(std::string_view device_id) {
  // A NUL byte would be invisible in the message, and "r7350\0" would read as the supported id.
  std::string shown;
  for (const char c : device_id) {
    if (c == '\0') {
      shown += "\\0";
    } else {
      shown += c;
    }
  }
  return fail("Unsupported device id for volume detection: " + shown);
}

Expected<std::optional<FoundDrive>> locate_single_drive(std::string_view device_id, const Host& host) {
  const auto label = label_for_device(device_id);
  if (!label) return unsupported_device(device_id);
  auto drives = host.list_drives(host, *label);
  if (drives.empty()) return std::optional<FoundDrive>{};
  if (drives.size() > 1) {
    const std::string l(*label);
    return fail("Multiple drives are labeled " + l +
                ". Unplug the extras so only one remains, then try again.");
  }
  return std::optional<FoundDrive>{std::move(drives.front())};
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

Failure not_mounted_at(std::string_view label, std::string_view path) {
  const std::string l(label);
  return fail("No " + l + " is mounted at " + utf8_lossy(path) +
              ". Plug it in and wait until it appears, then try again.");
}

Expected<std::filesystem::path> locate_mounted_drive(std::string_view device_id, std::string_view path,
                                                     const Host& host) {
  const auto label = label_for_device(device_id);
  if (!label) return unsupported_device(device_id);
  std::optional<std::filesystem::path> found;
  for (auto& drive : host.list_drives(host, *label)) {
    if (!drive.mount_point || path_text(*drive.mount_point) != path) continue;
    // Two mount points whose names differ only in bytes that are not UTF-8 read as the same text; the
    // page cannot have meant either one in particular.
    if (found) return not_mounted_at(*label, path);
    found = std::move(drive.mount_point);
  }
  if (!found) return not_mounted_at(*label, path);
  return std::move(*found);
}

}  // namespace detail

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

bool name_matches_label(std::string_view name, std::string_view label) {
  const std::string name_text = utf8_lossy(name);
  const std::string label_text = utf8_lossy(label);
  return equal_ignoring_ascii_case(trim_unicode_white_space(name_text), trim_unicode_white_space(label_text));
}

std::vector<std::filesystem::path> find_all_matching_volumes(std::string_view label, const Host& host) {
  std::vector<std::filesystem::path> matches;
  for (const auto& root : host.mount_roots) append_matches(matches, root, label, host);
  return matches;
}

std::vector<FoundDrive> scan_mount_roots(const Host& host, std::string_view label) {
  std::vector<FoundDrive> drives;
  for (auto& path : find_all_matching_volumes(label, host)) {
    drives.push_back({.mount_point = path, .mount_points = {path}});
  }
  return drives;
}

Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& volume_host) {
  const Host& host = volume_host.shape();
  const auto label = detail::label_for_device(device_id);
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
