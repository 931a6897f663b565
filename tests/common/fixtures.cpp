/*
 * Gives tests surroundings they can change and throw away: a private mount namespace, scratch
 * folders, a home, a time zone and a locale. A test that mounts anything enters the namespace
 * first, then mounts on folders it made. ScratchDir is the base that the temporary home and the
 * locale build on. Environment and mounts belong to the whole process, so the objects undo their
 * changes when destroyed. Failed set-up throws with the reason, except that entering the namespace
 * returns it, so a test can skip.
 */
#include "common/fixtures.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "support/directory_handle.hpp"

namespace veltrana::fixtures {
namespace {

// Reads errno when called, so call it before any clean-up that could change errno.
std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

void write_proc(const char* file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  // The text is buffered until here, so a refusal by the kernel shows only after the close.
  out.close();
  if (!out) throw std::runtime_error(std::string("cannot write ") + file);
}

std::optional<std::string> make_mounts_private() {
  // A new namespace copies the propagation of its mounts; on shared ones, a test's mounts could
  // appear outside too.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return errno_text("making the mounts private failed");
  }
  return std::nullopt;
}

std::optional<std::string> try_enter() {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) return make_mounts_private();
  // Read before unshare: until the maps are written, the new user namespace shows the overflow ids
  // instead.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return errno_text("neither root nor allowed an unprivileged user namespace (unshare)");
  }
  try {
    // Without privileges outside, the kernel accepts gid_map only after setgroups is denied.
    write_proc("/proc/self/setgroups", "deny");
    // Inside id, outside id, count: for user 1000 this is "0 1000 1", so the process sees itself
    // as root.
    write_proc("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    write_proc("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  } catch (const std::exception& error) {
    return std::string("user namespace set-up failed: ") + error.what();
  }
  return make_mounts_private();
}

void check(int result, const std::string& what) {
  if (result != 0) throw std::runtime_error(errno_text(what));
}

void remove_tree(const std::filesystem::path& path) {
  std::error_code error;
  // Give back write permission that a test took away, so the folder can go.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path, error)) {
    // Runs before the iterator steps into the folder, so its contents can be reached. Links are
    // left out because chmod would change their target.
    if (entry.is_directory(error) && !entry.is_symlink(error)) ::chmod(entry.path().c_str(), 0700);
  }
  std::filesystem::remove_all(path, error);
}

}  // namespace

const std::optional<std::string>& enter_private_mount_namespace() {
  // Tried once per process, and later callers get the same answer; empty means success.
  static const std::optional<std::string> outcome = try_enter();
  return outcome;
}

ScratchDir::ScratchDir(Kind kind) {
  std::string pattern = (std::filesystem::temp_directory_path() / "veltrana-test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(errno_text("mkdtemp"));
  path_ = pattern;
  if (kind == Kind::tmpfs) {
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m") != 0) {
      // Taken before rmdir, which may change errno. The destructor does not run after a throw
      // here, so the folder is removed by hand.
      const std::string problem = errno_text("mount tmpfs on " + path_.string());
      ::rmdir(path_.c_str());
      throw std::runtime_error(problem);
    }
    base_mounted_ = true;
  }
}

ScratchDir::~ScratchDir() {
  // One lazy unmount of the base takes every mount beneath it along.
  if (base_mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  remove_tree(path_);
}

void ScratchDir::mount_tmpfs(const std::filesystem::path& target, const std::string& options) {
  std::filesystem::create_directories(target);
  check(::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()), "mount tmpfs on " + target.string());
}

namespace {

// The locale's folder, made on first use and removed with the program.
class MessagesLocale {
 public:
  // gettext ignores LANGUAGE in the C locale, so a real locale is compiled here instead of relying
  // on an installed one.
  MessagesLocale() {
    const std::string command =
        "localedef -i en_US -f UTF-8 '" + (folder_.path() / "en_US.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(folder_.path() / "en_US.UTF-8")) {
      throw std::runtime_error("localedef could not make en_US.UTF-8 (is the locales package installed?)");
    }
    environment_ = {"LOCPATH=" + folder_.path().string(), "LC_ALL=en_US.UTF-8"};
  }
  const std::vector<std::string>& environment() const { return environment_; }

 private:
  ScratchDir folder_;
  std::vector<std::string> environment_;
};

}  // namespace

const std::vector<std::string>& messages_locale_environment() {
  static const MessagesLocale locale;
  return locale.environment();
}

TempHome::TempHome() : path_(home_.path().string()) {
  for (const char* name : {"HOME", "USERPROFILE"}) {
    const char* value = std::getenv(name);
    // Unset is kept apart from empty, and the value is copied because setenv may invalidate
    // getenv's pointer.
    saved_.push_back({name, value != nullptr ? std::optional<std::string>(value) : std::nullopt});
  }
  ::setenv("HOME", path_.c_str(), 1);
  ::unsetenv("USERPROFILE");
}

TempHome::~TempHome() {
  for (const auto& saved : saved_) {
    if (saved.value) {
      ::setenv(saved.name, saved.value->c_str(), 1);
    } else {
      ::unsetenv(saved.name);
    }
  }
}

TimeZone::TimeZone(const char* zone) {
  if (const char* value = std::getenv("TZ")) before_ = value;
  ::setenv("TZ", zone, 1);
  ::tzset();
}

// The second tzset matters: without it libc could go on using the test's zone.
TimeZone::~TimeZone() {
  if (before_) {
    ::setenv("TZ", before_->c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

std::string TempHome::folder() const {
  return path_ + "/Library/Application Support/VeltranaConfig/profiles/r7350";
}

std::string TempHome::make_scratch_folder() {
  // Stored in the object, so the folder lasts as long as the TempHome.
  return scratch_.emplace_back(std::make_unique<ScratchDir>())->path().string();
}

void remount_read_only(const std::filesystem::path& target) {
  // Without MS_BIND this makes the file system itself read-only, wherever it is mounted.
  check(::mount("tmpfs", target.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
        "remount read-only " + target.string());
}

void bind_mount(const std::filesystem::path& source, const std::filesystem::path& target) {
  check(::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), "bind " + target.string());
}

void remount_bind_read_only(const std::filesystem::path& target) {
  // Affects this one mount, so the source stays writable. It is a second step after bind_mount
  // because the first bind ignores MS_RDONLY.
  check(::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
        "remount bind read-only " + target.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

bool exists(const std::filesystem::path& path) {
  struct stat status {};
  // lstat does not follow links, so a dangling link counts as existing.
  return ::lstat(path.c_str(), &status) == 0;
}

std::vector<std::string> folder_entries(const std::filesystem::path& path) {
  const DirectoryHandle directory = open_directory(path.c_str());
  if (!directory) throw std::runtime_error("cannot list " + path.string());
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(directory.get())) {
    // Copied, since the next readdir may overwrite the entry. Names come in directory order,
    // unsorted.
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

void set_mtime(const std::filesystem::path& path, long seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  // Sets access and modification time, and on a link changes the link itself.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path.string());
  }
}

}  // namespace veltrana::fixtures
