#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "profile_folder.hpp"
#include "profiles/profile_files.hpp"
#include "profiles/profile_id.hpp"
#include "profiles/profile_meta.hpp"
#include "profiles/profile_store.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"

namespace veltrana::profiles {
namespace {

constexpr std::string_view not_utf8 = "stream did not contain valid UTF-8";

// A CONFIG.TXT is a few hundred bytes; reading a file of hundreds of MiB would hold up every profile
// request queued behind it.
constexpr std::size_t configuration_file_bound = 1024 * 1024;

Expected<std::string> read_text(int folder, const std::string& name, detail::Links links) {
  auto bytes = detail::read_file(folder, name, links, configuration_file_bound);
  if (!bytes) return bytes.failure();
  if (!is_valid_utf8(bytes.value())) return fail(std::string(not_utf8));
  return bytes;
}

Status check_save_arguments(std::string_view display_name, std::string_view text,
                            std::optional<std::string_view> profile_id) {
  if (auto checked = detail::check_free_of_nul(display_name, "display name"); !checked) return checked;
  // The name travels back to the page as JSON text, so it must be UTF-8 to be stored as it was sent.
  if (!is_valid_utf8(display_name)) return fail("The display name is not valid UTF-8.");
  if (auto checked = detail::check_free_of_nul(text, "text"); !checked) return checked;
  if (profile_id) return detail::check_profile_id(*profile_id);
  return done;
}

// The text file of a new profile: its id is claimed first (an empty "<id>.txt"), so that no other
// profile is overwritten; if the text cannot be written, the claim is taken back.
Expected<std::string> write_new_text_file(int folder, std::string_view display_name, std::string_view text) {
  auto id = detail::claim_new_profile_id(folder, display_name, detail::clock_seconds().value_or(0));
  if (!id) return id;
  const std::string name = id.value() + ".txt";
  if (auto written = detail::replace_file(folder, name, text); !written) {
    ::unlinkat(folder, name.c_str(), 0);
    return written.failure();
  }
  return id;
}

// Removes a profile's text file; one that is already gone counts as removed, as deleting twice must not
// fail. On any other failure the meta file stays too, so that the profile keeps its name.
Status remove_text_file(const std::string& path, std::string_view profile_id) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return done;
  const int error = errno;
  // Linux answers EISDIR for a folder, POSIX allows EPERM.
  struct stat status {};
  if ((error == EISDIR || error == EPERM) && ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return fail("\u201C" + std::string(profile_id) +
                "\u201D is a folder, not a profile file, so it was not deleted.");
  }
  return fail(system_error_text(error));
}

}  // namespace

Expected<ProfileInfo> save_profile(std::string_view device_id, std::string_view display_name,
                                   std::string_view text, std::optional<std::string_view> profile_id) {
  if (auto checked = check_save_arguments(display_name, text, profile_id); !checked) return checked.failure();
  auto root = profiles_root(device_id);
  if (!root) return root.failure();
  auto folder = detail::open_folder(root.value());
  if (!folder) return folder.failure();
  const int folder_fd = folder.value().get();

  std::string id;
  if (profile_id) {
    id = std::string(*profile_id);
    if (auto written = detail::replace_file(folder_fd, id + ".txt", text); !written) return written.failure();
  } else {
    auto made = write_new_text_file(folder_fd, display_name, text);
    if (!made) return made.failure();
    id = std::move(made.value());
  }
  // A failure here leaves the text file written above in place, as it is already the profile's text.
  if (auto written = detail::replace_file(folder_fd, id + ".meta.json", detail::meta_file_text(display_name));
      !written) {
    return written.failure();
  }

  ProfileInfo info;
  info.path = utf8_lossy(root.value() + "/" + id + ".txt");
  info.id = std::move(id);
  info.display_name = std::string(display_name);
  const auto seconds = detail::clock_seconds();
  info.updated_at = seconds ? std::to_string(*seconds) : std::string();
  return info;
}

Expected<std::string> load_profile(std::string_view device_id, std::string_view profile_id) {
  if (auto checked = detail::check_profile_id(profile_id); !checked) return checked.failure();
  auto root = profiles_root(device_id);
  if (!root) return root.failure();
  return read_text(AT_FDCWD, root.value() + "/" + std::string(profile_id) + ".txt", detail::Links::refuse);
}

Status delete_profile(std::string_view device_id, std::string_view profile_id) {
  if (auto checked = detail::check_profile_id(profile_id); !checked) return checked;
  auto root = profiles_root(device_id);
  if (!root) return root.failure();
  const std::string base = root.value() + "/" + std::string(profile_id);
  if (auto removed = remove_text_file(base + ".txt", profile_id); !removed) return removed;
  // The profile is gone with its text file. A meta file left behind (missing, or not removable) names
  // nothing the page shows, and the next save under this id replaces it.
  ::unlink((base + ".meta.json").c_str());
  return done;
}

Expected<std::string> read_text_file(std::string_view path) {
  if (auto checked = detail::check_free_of_nul(path, "path"); !checked) return checked.failure();
  return read_text(AT_FDCWD, std::string(path), detail::Links::follow);
}

}  // namespace veltrana::profiles
