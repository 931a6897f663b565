#include "support/app_folders.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "support/file_io.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana {

Status check_free_of_nul(std::string_view value, const char* refusal) {
  if (contains_nul(value)) return fail(_(refusal));
  return done;
}

Status check_device_id(std::string_view device_id) {
  if (auto nul = check_free_of_nul(device_id, N_("The device id contains a NUL character.")); !nul)
    return nul;
  if (device_id.empty() || device_id == "." || device_id == ".." ||
      device_id.find_first_of("/\\") != std::string_view::npos) {
    // TRANSLATORS: {id} is the id the page sent for a logger, as it was sent.
    return fail(_("Invalid device id: {id}", {{"id", utf8_lossy(device_id)}}));
  }
  return done;
}

Expected<std::string> home_folder() {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    const std::string home(value);
    const std::string quoted = "\u201C" + utf8_lossy(home) + "\u201D";
    // A relative home would be resolved against whatever folder the program was started in.
    if (!std::filesystem::path(home).is_absolute()) {
      // TRANSLATORS: {variable} is HOME or USERPROFILE; {path} its value, in quotation marks.
      return fail(
          _("{variable} is {path}, which is not an absolute path. Set it to the full path of the home "
            "folder, then try again.",
            {{"variable", name}, {"path", quoted}}));
    }
    struct stat status {};
    if (::stat(home.c_str(), &status) != 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        return fail(_("The home folder {path} does not exist.", {{"path", quoted}}));
      // TRANSLATORS: {error} is the system's reason, such as "Permission denied (os error 13)".
      return fail(_("The home folder {path} cannot be read: {error}",
                    {{"path", quoted}, {"error", last_system_error_text()}}));
    }
    if (!S_ISDIR(status.st_mode))
      return fail(_("The home folder {path} is not a folder.", {{"path", quoted}}));
    return home;
  }
  return fail(_("Cannot resolve home directory."));
}

Status create_folders_below(const std::string& base, std::string_view relative) {
  std::string path = base;
  if (path.back() != '/') path += '/';
  std::size_t start = 0;
  while (start < relative.size()) {
    const auto slash = std::min(relative.find('/', start), relative.size());
    path.append(relative.substr(start, slash - start));
    start = slash + 1;
    // One level at a time, never a parent of `base`: a home that went away is not made again.
    if (::mkdir(path.c_str(), 0777) != 0) {
      const int error = errno;
      if (error != EEXIST) return fail(system_error_text(error));
      // Fine when a folder (or a link to one) is there; a file there is in the way of the path.
      struct stat status {};
      if (::stat(path.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return fail(system_error_text(ENOTDIR));
    }
    path += '/';
  }
  return done;
}

Expected<std::string> application_folder(std::string_view relative, const char* not_a_folder) {
  auto home = home_folder();
  if (!home) return home.failure();
  const std::string below_home = "Library/Application Support/VeltranaConfig/" + std::string(relative);
  std::string folder = home.value();
  if (folder.back() != '/') folder += '/';
  folder += below_home;
  if (auto created = create_folders_below(home.value(), below_home); !created) {
    // The system's "File exists" names neither the file in the way nor what to do about it.
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
      return fail(_(not_a_folder, {{"path", utf8_lossy(folder)}}));
    }
    return created.failure();
  }
  return folder;
}

Expected<DeviceStoreFolder> open_device_store_folder(std::string_view device_id, std::string_view relative,
                                                     const char* not_a_folder) {
  if (auto home = home_folder(); !home) return home.failure();
  if (auto checked = check_device_id(device_id); !checked) return checked.failure();
  auto path = application_folder(relative, not_a_folder);
  if (!path) return path.failure();
  auto fd = open_folder(path.value());
  if (!fd) return fd.failure();
  return DeviceStoreFolder{std::move(path.value()), std::move(fd.value())};
}

}  // namespace veltrana
