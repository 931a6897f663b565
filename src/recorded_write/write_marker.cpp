#include "write_marker.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include "recorded_write/recorded_write.hpp"
#include "support/app_folders.hpp"
#include "support/directory_handle.hpp"
#include "support/file_io.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/translate.hpp"

namespace veltrana::recorded_write {
namespace detail {
namespace {

using nlohmann::ordered_json;

// A marker is a few hundred bytes; anything larger is not one of ours and is read as unreadable.
constexpr std::size_t largest_marker = 16 * 1024;

// One name per write, also across programs and a process id used again after a crash.
std::string marker_name() {
  std::random_device random;
  const auto high = static_cast<unsigned long long>(random()) << 32;
  char name[64];
  std::snprintf(name, sizeof name, "%ld-%016llx.json", static_cast<long>(::getpid()), high | random());
  return name;
}

// A marker that is still being put in place; its write never began on the drive.
bool is_temp(std::string_view name) { return name.starts_with('.'); }

ordered_json profile_json(const receipts::ProfileReference& profile) {
  ordered_json json = ordered_json::object();
  json["id"] = profile.id;
  json["displayName"] = profile.display_name;
  json["builtIn"] = profile.built_in;
  return json;
}

std::optional<receipts::ProfileReference> profile_of(const ordered_json& json) {
  if (!json.is_object()) return std::nullopt;
  const auto id = json.find("id");
  const auto name = json.find("displayName");
  const auto built_in = json.find("builtIn");
  if (id == json.end() || !id->is_string() || name == json.end() || !name->is_string() ||
      built_in == json.end() || !built_in->is_boolean()) {
    return std::nullopt;
  }
  return receipts::ProfileReference{id->get<std::string>(), name->get<std::string>(), built_in->get<bool>()};
}

// A marker of the program's own shape that names another device belongs to that device's page.
bool names_other_device(const ordered_json& marker, std::string_view device_id) {
  const auto device = marker.is_object() ? marker.find("deviceId") : marker.end();
  return device != marker.end() && device->is_string() && device->get<std::string>() != device_id;
}

CutOffWrite cut_off_write_of(const ordered_json& marker) {
  CutOffWrite write;
  if (!marker.is_object()) return write;
  if (const auto path = marker.find("mountPoint"); path != marker.end() && path->is_string()) {
    write.mount_point = path->get<std::string>();
  }
  if (const auto profile = marker.find("profile"); profile != marker.end())
    write.profile = profile_of(*profile);
  return write;
}

}  // namespace

Expected<std::string> unfinished_writes_folder() {
  return application_folder(
      "writes/unfinished",
      N_("The unfinished writes folder {path} is not a folder. Move that file away, then try again."));
}

WriteMarker WriteMarker::leave(std::string_view device_id, const std::optional<std::string>& mount_point,
                               const receipts::ProfileReference& profile) {
  WriteMarker marker;
  if (!check_device_id(device_id)) return marker;
  auto path = unfinished_writes_folder();
  if (!path) return marker;
  auto folder = open_folder(path.value());
  if (!folder) return marker;

  const std::string name = marker_name();
  const std::string temp = "." + name + ".tmp";
  UniqueFd file(retry_on_eintr([&] {
    return ::openat(folder->get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }));
  if (!file) return marker;
  ordered_json json = ordered_json::object();
  json["deviceId"] = std::string(device_id);
  json["mountPoint"] = mount_point ? ordered_json(*mount_point) : ordered_json(nullptr);
  json["profile"] = profile_json(profile);
  // Locked before it has its name, so that nobody ever sees it unlocked while the write runs.
  const bool written =
      retry_on_eintr([&] { return ::flock(file.get(), LOCK_EX | LOCK_NB); }) == 0 &&
      write_all(file.get(), json.dump(-1, ' ', false, ordered_json::error_handler_t::replace)) &&
      flush_file(file.get()) && ::renameat(folder->get(), temp.c_str(), folder->get(), name.c_str()) == 0;
  if (!written) {
    ::unlinkat(folder->get(), temp.c_str(), 0);
    return marker;
  }
  marker.folder_ = std::move(folder.value());
  marker.file_ = std::move(file);
  marker.name_ = name;
  return marker;
}

WriteMarker::~WriteMarker() {
  if (file_) ::unlinkat(folder_.get(), name_.c_str(), 0);
}

}  // namespace detail

nlohmann::ordered_json to_json(const std::vector<CutOffWrite>& writes) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const CutOffWrite& write : writes) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["mountPoint"] = write.mount_point ? nlohmann::ordered_json(*write.mount_point) : nullptr;
    json["profile"] = write.profile ? detail::profile_json(*write.profile) : nullptr;
    list.push_back(std::move(json));
  }
  return list;
}

Expected<std::vector<CutOffWrite>> take_cut_off_writes(std::string_view device_id) {
  if (auto home = home_folder(); !home) return home.failure();
  if (auto checked = check_device_id(device_id); !checked) return checked.failure();
  auto path = detail::unfinished_writes_folder();
  if (!path) return path.failure();
  auto folder = open_folder(path.value());
  if (!folder) return folder.failure();
  // The listing owns a descriptor of its own once it is made.
  const int copy = ::dup(folder->get());
  if (copy < 0) return fail(last_system_error_text());
  DirectoryHandle listing(::fdopendir(copy));
  if (!listing) {
    const Failure failure = fail(last_system_error_text());
    ::close(copy);
    return failure;
  }

  struct Found {
    struct timespec modified;
    CutOffWrite write;
  };
  std::vector<Found> found;
  while (const dirent* entry = ::readdir(listing.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    UniqueFd file(retry_on_eintr([&] {
      return ::openat(folder->get(), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }));
    struct stat status {};
    if (!file || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // Locked: its write is still under way in a program that runs.
    if (retry_on_eintr([&] { return ::flock(file.get(), LOCK_EX | LOCK_NB); }) != 0) continue;
    // Its write ended between the listing and the lock, and took the marker along.
    if (::fstat(file.get(), &status) != 0 || status.st_nlink == 0) continue;
    if (detail::is_temp(name)) {
      ::unlinkat(folder->get(), entry->d_name, 0);
      continue;
    }
    auto bytes = read_up_to(file.get(), detail::largest_marker + 1, static_cast<std::size_t>(status.st_size));
    const auto marker = bytes && bytes->size() <= detail::largest_marker
                            ? nlohmann::ordered_json::parse(bytes.value(), nullptr, false)
                            : nlohmann::ordered_json(nullptr);
    if (detail::names_other_device(marker, device_id)) continue;
    // Removed while locked, so that a second reader sees it gone; one that cannot be removed is
    // reported again next time rather than never.
    ::unlinkat(folder->get(), entry->d_name, 0);
    found.push_back({status.st_mtim, detail::cut_off_write_of(marker)});
  }
  std::ranges::stable_sort(found, [](const Found& a, const Found& b) {
    return std::pair(a.modified.tv_sec, a.modified.tv_nsec) <
           std::pair(b.modified.tv_sec, b.modified.tv_nsec);
  });
  std::vector<CutOffWrite> writes;
  for (Found& each : found) writes.push_back(std::move(each.write));
  return writes;
}

}  // namespace veltrana::recorded_write
