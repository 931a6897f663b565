/*
 * Resolves a folder for the program's data under the user's home and creates whatever part of it
 * is missing. application_folder joins the home folder, a fixed middle and the caller's
 * `relative`, then create_folder_tree makes the result; a step that fails ends the work with a
 * message. The two checks refuse text unfit for a path or for a single folder name.
 */
#include "support/app_folders.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "support/system_error_text.hpp"
#include "support/text.hpp"

namespace veltrana {

Status check_free_of_nul(std::string_view value, std::string_view what) {
  if (contains_nul(value)) return fail("The " + std::string(what) + " contains a NUL character.");
  return done;
}

Status check_device_id(std::string_view device_id) {
  if (auto nul = check_free_of_nul(device_id, "device id"); !nul) return nul;
  // The id must stay one path component: "R-7350" passes; "..", "a/b" and "" do not.
  if (device_id.empty() || device_id == "." || device_id == ".." ||
      device_id.find_first_of("/\\") != std::string_view::npos) {
    return fail("Invalid device id: " + utf8_lossy(device_id));
  }
  return done;
}

Expected<std::string> home_folder() {
  // A variable set but empty counts as unset, so application_folder can call back() on the result.
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return std::string(value);
  }
  return fail("Cannot resolve home directory.");
}

// Climbs only on ENOENT: for /home/ana/a/b with a missing, the recursion makes a, then b is tried
// again. A slash at position 0 ends the climb.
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

Expected<std::string> application_folder(std::string_view relative, std::string_view what) {
  auto home = home_folder();
  if (!home) return home.failure();
  std::string folder = std::move(home.value());
  if (folder.back() != '/') folder += '/';
  folder += "Library/Application Support/VeltranaConfig/";
  folder += relative;
  if (auto created = create_folder_tree(folder); !created) {
    // The system's "File exists" names neither the file in the way nor what to do about it.
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
      return fail("The " + std::string(what) + " " + utf8_lossy(folder) +
                  " is not a folder. Move that file away, then try again.");
    }
    return created.failure();
  }
  return folder;
}

}  // namespace veltrana
