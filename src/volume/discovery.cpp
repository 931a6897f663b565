#include <sys/stat.h>

#include "internal.hpp"
#include "support/ascii.hpp"
#include "support/directory_handle.hpp"
#include "support/text.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

bool is_directory_following_links(const std::filesystem::path& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool passes(DriveRule rule, const std::filesystem::path& path) {
  switch (rule) {
    case DriveRule::any_directory:
      return true;
    case DriveRule::mounted_file_system:
      return detail::has_file_system_mounted(path);
  }
  return false;
}

void append_matches(std::vector<std::filesystem::path>& matches, const std::filesystem::path& root,
                    std::string_view trimmed_label, DriveRule rule) {
  const DirectoryHandle dir = open_directory(root.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string text = utf8_lossy(name);
    if (!equal_ignoring_ascii_case(trim_unicode_white_space(text), trimmed_label)) continue;
    std::filesystem::path path = root / std::string(name);
    if (is_directory_following_links(path) && passes(rule, path)) matches.push_back(std::move(path));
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

Expected<std::optional<std::filesystem::path>> locate_single_volume(std::string_view device_id,
                                                                    const VolumeHost& host) {
  const auto label = label_for_device(device_id);
  if (!label) return unsupported_device(device_id);
  auto matches = find_all_matching_volumes(*label, host.mount_roots, host.drive_rule);
  if (matches.empty()) return std::optional<std::filesystem::path>{};
  if (matches.size() > 1) {
    const std::string l(*label);
    return fail("Multiple drives are labeled " + l +
                ". Unplug the extras so only one remains, then try again.");
  }
  return std::optional<std::filesystem::path>{std::move(matches.front())};
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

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

std::vector<std::filesystem::path> find_all_matching_volumes(
    std::string_view label, const std::vector<std::filesystem::path>& mount_roots, DriveRule rule) {
  const std::string label_text = utf8_lossy(label);
  const std::string_view trimmed_label = trim_unicode_white_space(label_text);
  std::vector<std::filesystem::path> matches;
  for (const auto& root : mount_roots) append_matches(matches, root, trimmed_label, rule);
  return matches;
}

Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& host) {
  const auto label = detail::label_for_device(device_id);
  if (!label) return detail::unsupported_device(device_id);
  const auto matches = find_all_matching_volumes(*label, host.mount_roots, host.drive_rule);
  VolumeInfo info;
  info.match_count = static_cast<std::uint32_t>(matches.size());
  info.present = matches.size() == 1;
  info.ambiguous = matches.size() >= 2;
  if (!matches.empty()) info.label = std::string(*label);
  if (info.present) info.path = detail::path_text(matches.front());
  return info;
}

Expected<VolumeInfo> find_device_volume(std::string_view device_id) {
  return find_device_volume(device_id, this_host());
}

}  // namespace veltrana::volume
