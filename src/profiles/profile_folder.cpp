#include "profile_folder.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "profiles/profile_store.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"

namespace veltrana::profiles {
namespace detail {
namespace {

// What separates path components on this host. Elsewhere than Windows "\\" is an ordinary character of
// a file name: a file "Route\\1.txt" made outside the program is listed as "Route\\1" and must stay
// usable under that id.
#if defined(_WIN32)
constexpr std::string_view path_separators = "/\\";
#else
constexpr std::string_view path_separators = "/";
#endif

}  // namespace

Status check_free_of_nul(std::string_view value, std::string_view what) {
  if (contains_nul(value)) return fail("The " + std::string(what) + " contains a NUL character.");
  return done;
}

Status check_device_id(std::string_view device_id) {
  if (auto nul = check_free_of_nul(device_id, "device id"); !nul) return nul;
  if (device_id.empty() || device_id == "." || device_id == ".." ||
      device_id.find_first_of("/\\") != std::string_view::npos) {
    return fail("Invalid device id: " + utf8_lossy(device_id));
  }
  return done;
}

Status check_profile_id(std::string_view profile_id) {
  if (auto nul = check_free_of_nul(profile_id, "profile id"); !nul) return nul;
  // Ids the store makes or lists are UTF-8; other bytes could not travel back to the page as JSON text.
  if (profile_id.empty() || profile_id.find_first_of(path_separators) != std::string_view::npos ||
      !is_valid_utf8(profile_id)) {
    return fail("Invalid profile id: " + utf8_lossy(profile_id));
  }
  return done;
}

Expected<std::string> home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return fail("Cannot resolve home directory.");
}

Status create_folder_tree(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return done;
  int error = errno;
  if (error == ENOENT) {
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      if (auto parent = create_folder_tree(path.substr(0, slash)); !parent) return parent;
      if (::mkdir(path.c_str(), 0777) == 0) return done;
      error = errno;
    }
  }
  // Also EEXIST: fine when a folder (or a link to one) is there, an error when it is a file.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return done;
  return fail(system_error_text(error));
}

}  // namespace detail

Expected<std::string> profiles_root(std::string_view device_id) {
  auto home = detail::home_folder();
  if (!home) return home.failure();
  if (auto checked = detail::check_device_id(device_id); !checked) return checked.failure();

  std::string folder = std::move(home.value());
  if (folder.back() != '/') folder += '/';
  folder += "Library/Application Support/VeltranaConfig/profiles/";
  folder += device_id;
  if (auto created = detail::create_folder_tree(folder); !created) {
    // The system's "File exists" names neither the file in the way nor what to do about it.
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
      return fail("The profile folder " + utf8_lossy(folder) +
                  " is not a folder. Move that file away, then try again.");
    }
    return created.failure();
  }
  return folder;
}

}  // namespace veltrana::profiles
