/*
 * Gives tests a private mount namespace, temporary directories and small mount and file helpers.
 * enter_private_mount_namespace must succeed before a tmpfs ScratchDir or a mount helper is used.
 * It reports failure as text, while a mount that fails later throws with the errno message.
 */
#include "volume/scratch.hpp"

#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace veltrana::volume::scratch {
namespace {

std::string errno_text(const std::string& what) { return what + ": " + std::strerror(errno); }

void write_proc(const char* file, const std::string& text) {
  std::ofstream out(file);
  out << text;
  // The text is buffered and reaches the kernel on close, so a refused write shows in the stream
  // only after it.
  out.close();
  if (!out) throw std::runtime_error(std::string("cannot write ") + file);
}

// A new namespace starts with the propagation of the old one; without this step, mounts under a
// shared root could spread back to the machine.
std::optional<std::string> make_mounts_private() {
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return errno_text("making the mounts private failed");
  }
  return std::nullopt;
}

std::optional<std::string> try_enter() {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0) return make_mounts_private();
  // Read before unshare: in a new user namespace without a map both ids read as the overflow id.
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    return errno_text("neither root nor allowed an unprivileged user namespace (unshare)");
  }
  try {
    // An unprivileged process may write gid_map only after setgroups is denied. For uid 1000 the
    // uid map is "0 1000 1": root inside is that one user outside.
    write_proc("/proc/self/setgroups", "deny");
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

}  // namespace

const std::optional<std::string>& enter_private_mount_namespace() {
  static const std::optional<std::string> outcome = try_enter();
  return outcome;
}

ScratchDir::ScratchDir(Kind kind) {
  std::string pattern = (std::filesystem::temp_directory_path() / "volume_test.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(errno_text("mkdtemp"));
  path_ = pattern;
  if (kind == Kind::tmpfs) {
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=4m") != 0) {
      // Taken before rmdir, which may change errno. The destructor does not run for a constructor
      // that throws, so the directory is removed here.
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
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::mount_tmpfs(const std::filesystem::path& target, const std::string& options) {
  std::filesystem::create_directories(target);
  check(::mount("tmpfs", target.c_str(), "tmpfs", 0, options.c_str()), "mount tmpfs on " + target.string());
}

// This changes the file system itself, so each mount of it becomes read-only;
// remount_bind_read_only changes the one mount at target.
void remount_read_only(const std::filesystem::path& target) {
  check(::mount("tmpfs", target.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr),
        "remount read-only " + target.string());
}

void bind_mount(const std::filesystem::path& source, const std::filesystem::path& target) {
  check(::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr), "bind " + target.string());
}

void remount_bind_read_only(const std::filesystem::path& target) {
  check(::mount(nullptr, target.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr),
        "remount bind read-only " + target.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace veltrana::volume::scratch
