/*
 * Joins two lists of found drives into one, dropping a drive from the roots when a service entry
 * is already mounted at the same place. Service entries are all kept and come first, ordered by
 * device; the remaining root entries follow, ordered by mount point. What counts as the same place
 * is a test the caller passes in, and same_mounted_place is one that asks the file system.
 */
#include "volume/drive_merge.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace veltrana::volume {
namespace {

bool known_to(const std::vector<FoundDrive>& service, const std::filesystem::path& mount,
              const SamePlace& same_place) {
  return std::any_of(service.begin(), service.end(), [&](const FoundDrive& drive) {
    return std::any_of(drive.mount_points.begin(), drive.mount_points.end(),
                       [&](const std::filesystem::path& point) { return same_place(point, mount); });
  });
}

}  // namespace

std::vector<FoundDrive> merge_drive_lists(std::vector<FoundDrive> from_service,
                                          std::vector<FoundDrive> from_roots, const SamePlace& same_place) {
  std::stable_sort(from_service.begin(), from_service.end(), [](const FoundDrive& a, const FoundDrive& b) {
    return a.identity.device.value_or("") < b.identity.device.value_or("");
  });
  std::vector<FoundDrive> only_in_roots;
  for (auto& drive : from_roots) {
    // Without a mount point there is nothing to compare, so the entry is kept.
    if (!drive.mount_point || !known_to(from_service, *drive.mount_point, same_place)) {
      only_in_roots.push_back(std::move(drive));
    }
  }
  std::stable_sort(only_in_roots.begin(), only_in_roots.end(), [](const FoundDrive& a, const FoundDrive& b) {
    return a.mount_point.value_or(std::filesystem::path()) < b.mount_point.value_or(std::filesystem::path());
  });
  for (auto& drive : only_in_roots) from_service.push_back(std::move(drive));
  return from_service;
}

bool same_mounted_place(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error_a;
  std::error_code error_b;
  const auto canonical_a = std::filesystem::canonical(a, error_a);
  const auto canonical_b = std::filesystem::canonical(b, error_b);
  // Equal resolved paths settle it; otherwise device and inode decide, which also matches one
  // folder bound at two paths. A path that cannot be examined gives false.
  if (!error_a && !error_b && canonical_a == canonical_b) return true;
  struct stat status_a {};
  struct stat status_b {};
  return ::stat(a.c_str(), &status_a) == 0 && ::stat(b.c_str(), &status_b) == 0 &&
         status_a.st_dev == status_b.st_dev && status_a.st_ino == status_b.st_ino;
}

}  // namespace veltrana::volume
