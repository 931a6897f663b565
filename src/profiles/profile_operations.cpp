#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "profile_folder.hpp"
#include "profiles/profile_files.hpp"
#include "profiles/profile_id.hpp"
#include "profiles/profile_meta.hpp"
#include "profiles/profile_store.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana::profiles {
namespace {

constexpr const char* not_utf8 = N_("stream did not contain valid UTF-8");

// What the page may save to a file of the user's choice: far more than any configuration or export, and
// still little enough to hold once in memory while it is written.
constexpr std::size_t saved_text_bound = 16 * 1024 * 1024;

Expected<std::string> read_text(int folder, const std::string& name, detail::Links links) {
  auto bytes = detail::read_file(folder, name, links, configuration_file_bound);
  if (!bytes) return bytes.failure();
  if (!is_valid_utf8(bytes.value())) return fail(_(not_utf8));
  return bytes;
}

Status check_save_arguments(std::string_view display_name, std::string_view text,
                            std::optional<std::string_view> profile_id) {
  if (auto checked =
          detail::check_free_of_nul(display_name, N_("The display name contains a NUL character."));
      !checked)
    return checked;
  // The name travels back to the page as JSON text, so it must be UTF-8 to be stored as it was sent.
  if (!is_valid_utf8(display_name)) return fail(_("The display name is not valid UTF-8."));
  if (auto checked = detail::check_free_of_nul(text, N_("The text contains a NUL character.")); !checked)
    return checked;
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
    // TRANSLATORS: {id} is the profile's id, which names its file.
    return fail(
        _("\u201C{id}\u201D is a folder, not a profile file, so it was not deleted.", {{"id", profile_id}}));
  }
  return fail(system_error_text(error));
}

// The folder and the last component of a path the user chose; a path without a slash is in the working
// folder, and one that ends in a slash names its folder (".").
std::pair<std::string, std::string> split_path(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  std::string name = path.substr(slash + 1);
  return {slash == 0 ? "/" : path.substr(0, slash), name.empty() ? "." : std::move(name)};
}

// Renaming over the chosen name replaces whatever is there, so only a plain file (or nothing) may be
// replaced: a link would be swapped for a file rather than written through, and a folder or a device is
// never what the user meant to overwrite.
Status check_replaceable(int folder, const std::string& name, std::string_view path) {
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return done;
    return fail(last_system_error_text());
  }
  const std::string shown = utf8_lossy(path);
  if (S_ISDIR(status.st_mode)) {
    // TRANSLATORS: {path} is the file the user chose to save to.
    return fail(_("\u201C{path}\u201D is a folder, so nothing was saved. Choose a file name, then try again.",
                  {{"path", shown}}));
  }
  if (S_ISLNK(status.st_mode)) {
    return fail(
        _("\u201C{path}\u201D is a symbolic link, so nothing was saved. Choose another name, then try again.",
          {{"path", shown}}));
  }
  if (!S_ISREG(status.st_mode)) {
    return fail(_(
        "\u201C{path}\u201D is not a plain file, so nothing was saved. Choose another name, then try again.",
        {{"path", shown}}));
  }
  return done;
}

// What an existing file keeps when it is given a new text; whatever makes that impossible or unsafe is
// refused before anything is written.
Expected<KeptAttributes> check_rewritable(int folder, const std::string& name, std::string_view path) {
  if (auto checked = check_replaceable(folder, name, path); !checked) return checked.failure();
  struct stat status {};
  if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(last_system_error_text());
  const std::string shown = utf8_lossy(path);
  // No write bit at all is read-only for root too, who has permission for everything.
  const bool no_write_bit = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
  if (no_write_bit || ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
    if (!no_write_bit && errno != EACCES && errno != EPERM && errno != EROFS) {
      return fail(last_system_error_text());
    }
    // TRANSLATORS: {path} is the file the user chose to save to.
    return fail(_("\u201C{path}\u201D is read-only, so it was not replaced.", {{"path", shown}}));
  }
  // Only root can give the new file another user's ownership.
  if (::geteuid() != 0 && status.st_uid != ::geteuid()) {
    return fail(
        _("\u201C{path}\u201D belongs to another user, who would lose it to you, so it was not replaced.",
          {{"path", shown}}));
  }
  if (status.st_nlink > 1) {
    return fail(
        _("\u201C{path}\u201D has other hard links, which would keep the old text, so it was not replaced.",
          {{"path", shown}}));
  }
  return KeptAttributes{status.st_mode, status.st_uid, status.st_gid};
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
  if (auto checked = detail::check_free_of_nul(path, N_("The path contains a NUL character.")); !checked)
    return checked.failure();
  return read_text(AT_FDCWD, std::string(path), detail::Links::follow);
}

namespace {

// The folder and the name of a file that `text` is to replace, once both are fit to be written.
struct ReplacedFile {
  UniqueFd folder;
  std::string name;
};

Expected<ReplacedFile> replaced_file(std::string_view path, std::string_view text) {
  if (auto checked = detail::check_free_of_nul(path, N_("The path contains a NUL character.")); !checked)
    return checked.failure();
  if (auto checked = detail::check_free_of_nul(text, N_("The text contains a NUL character.")); !checked)
    return checked.failure();
  if (text.size() > saved_text_bound) return fail(_("The text is larger than 16 MiB, so it was not saved."));
  if (path.empty()) return fail(system_error_text(ENOENT));
  auto [folder_path, name] = split_path(std::string(path));
  auto folder = detail::open_folder(folder_path);
  if (!folder) return folder.failure();
  return ReplacedFile{std::move(folder.value()), std::move(name)};
}

}  // namespace

Status write_text_file(std::string_view path, std::string_view text) {
  auto file = replaced_file(path, text);
  if (!file) return file.failure();
  if (auto checked = check_replaceable(file->folder.get(), file->name, path); !checked) return checked;
  return detail::replace_file(file->folder.get(), file->name, text);
}

Status rewrite_text_file(std::string_view path, std::string_view text) {
  auto file = replaced_file(path, text);
  if (!file) return file.failure();
  auto kept = check_rewritable(file->folder.get(), file->name, path);
  if (!kept) return kept.failure();
  return detail::replace_file(file->folder.get(), file->name, text, kept.value());
}

}  // namespace veltrana::profiles
