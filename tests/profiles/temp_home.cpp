/*
 * Gives tests a throwaway home and a few file helpers, plus a way to mount without touching the
 * host. The constructor saves the environment before changing it, and the destructor puts it back
 * and then deletes the home and each scratch folder. The file helpers throw when they fail,
 * whereas entering the namespace reports failure as text, so a caller can skip.
 */
#include "profiles/temp_home.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace veltrana::profiles::testing {
namespace {

std::string make_temp_folder() {
  // mkdtemp overwrites the X's in place, so the string returned is the real path.
  std::string pattern = "/tmp/profiles-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

void remove_tree(const std::string& path) {
  std::error_code error;
  // Give back write permission that a test took away, so the folder can go.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    // chmod follows links, so without the symlink test a link to an outside folder would change
    // that folder's mode. The iterator descends only after this body, so a locked folder is opened
    // in time.
    if (entry.is_directory(error) && !entry.is_symlink(error)) ::chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path, error);
}

bool write_small_file(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The kernel takes an id map in a single write, so a short count is a failure and is not
  // continued.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

std::string try_enter_namespace() {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare(CLONE_NEWNS): ") + std::strerror(errno);
  } else {
    // Read before unshare: until a map is written, the new namespace reports the overflow ids
    // instead.
    const auto uid = ::getuid();
    const auto gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("unshare(CLONE_NEWUSER|CLONE_NEWNS): ") + std::strerror(errno);
    }
    // Without privileges, gid_map is refused until setgroups is denied. For uid 1000 the map is "0
    // 1000 1": root inside is 1000 outside, for one id.
    if (!write_small_file("/proc/self/setgroups", "deny") ||
        !write_small_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_small_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "cannot map the user into the new user namespace";
    }
  }
  // A new namespace inherits shared propagation, through which later mounts could reach the host.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("making mounts private: ") + std::strerror(errno);
  }
  return "";
}

}  // namespace

TempHome::TempHome() : path_(make_temp_folder()) {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    // Copied, since setenv may invalidate getenv's pointer; was_set tells an empty variable from
    // an unset one.
    saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
  }
  ::setenv("HOME", path_.c_str(), 1);
  ::unsetenv("USERPROFILE");
}

TempHome::~TempHome() {
  for (const auto& saved : saved_) {
    if (saved.was_set) {
      ::setenv(saved.name, saved.value.c_str(), 1);
    } else {
      ::unsetenv(saved.name);
    }
  }
  remove_tree(path_);
  for (const auto& scratch : scratch_) remove_tree(scratch);
}

std::string TempHome::folder() const {
  return path_ + "/Library/Application Support/VeltranaConfig/profiles/r7350";
}

std::string TempHome::make_scratch_folder() { return scratch_.emplace_back(make_temp_folder()); }

void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool exists(const std::string& path) {
  struct stat status {};
  // lstat makes a dangling link count as existing.
  return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> folder_entries(const std::string& path) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot list " + path);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

void set_mtime(const std::string& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path);
  }
}

std::string enter_private_mount_namespace() {
  // The static runs the attempt once per process, so a failure is also remembered.
  static const std::string outcome = try_enter_namespace();
  return outcome;
}

}  // namespace veltrana::profiles::testing
