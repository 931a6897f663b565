#include "faultfs/passthrough.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "faultfs/drive.hpp"

namespace veltrana::faultfs {
namespace {

Drive& drive() { return *static_cast<Drive*>(fuse_get_context()->private_data); }

bool stopping() { return fuse_session_exited(fuse_get_session(fuse_get_context()->fuse)) != 0; }

// FUSE names files "/a/b"; the rules and the *at calls on the backing directory want "a/b", and "." for
// the root. An open file that was unlinked has no path at all.
std::string relative(const char* path) {
  if (path == nullptr) return {};
  while (*path == '/') ++path;
  return *path == '\0' ? "." : path;
}

int result(int status) { return status == 0 ? 0 : -errno; }

int settle(const Verdict& verdict) {
  if (verdict.vanish) drive().vanish(*verdict.error);
  return verdict.error ? -*verdict.error : 0;
}

// Asks the rules about an operation on one path: 0 to go on, else the negative errno to fail with.
int gate(Op op, const char* path) {
  return settle(drive().rules().decide(op, {relative(path)}, std::nullopt, stopping));
}

// The same for an operation that makes the entry at `path` (a create, a mkdir).
int gate_making(Op op, const char* path) {
  const std::string made = relative(path);
  return settle(drive().rules().decide(op, {made}, std::nullopt, stopping, made));
}

// Operations no rule aims at still fail once the drive is gone.
int gate_vanished() {
  const auto gone = drive().rules().vanished();
  return gone ? -*gone : 0;
}

int fd_of(const fuse_file_info* fi) { return static_cast<int>(fi->fh); }

void* init(fuse_conn_info* conn, fuse_config* config) {
  // Every operation must reach the daemon, with nothing answered from the kernel's caches: a rule on a
  // write or an fsync is useless if the page cache absorbs the call, and a test that changes the backing
  // directory must see the change through the mount at once.
  config->direct_io = 1;
  config->kernel_cache = 0;
  config->auto_cache = 0;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  config->use_ino = 1;
  // Unlinked files that are still open keep working through their descriptor (with no path, so only "*"
  // rules match them), with no hidden files left in the backing directory.
  config->hard_remove = 1;
  // Operations on open files must still be told the path, or no rule could aim at them.
  config->nullpath_ok = 0;
  conn->want &= ~FUSE_CAP_WRITEBACK_CACHE;
  // O_TRUNC arrives with the open instead of as a truncate before it, so a refused open truncates nothing.
  if (conn->capable & FUSE_CAP_ATOMIC_O_TRUNC) conn->want |= FUSE_CAP_ATOMIC_O_TRUNC;
  return fuse_get_context()->private_data;
}

int getattr(const char* path, struct stat* st, fuse_file_info* fi) {
  if (int gone = gate_vanished()) return gone;
  if (fi != nullptr) return result(::fstat(fd_of(fi), st));
  return result(::fstatat(drive().backing(), relative(path).c_str(), st, AT_SYMLINK_NOFOLLOW));
}

int readlink(const char* path, char* buffer, size_t size) {
  if (int gone = gate_vanished()) return gone;
  if (size == 0) return -EINVAL;
  const ssize_t length = ::readlinkat(drive().backing(), relative(path).c_str(), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

int mknod(const char* path, mode_t mode, dev_t device) {
  if (int gone = gate_vanished()) return gone;
  return result(::mknodat(drive().backing(), relative(path).c_str(), mode, device));
}

int mkdir(const char* path, mode_t mode) {
  if (int refused = gate_making(Op::open, path)) return refused;
  return result(::mkdirat(drive().backing(), relative(path).c_str(), mode));
}

int unlink(const char* path) {
  if (int refused = gate(Op::unlink, path)) return refused;
  return result(::unlinkat(drive().backing(), relative(path).c_str(), 0));
}

int rmdir(const char* path) {
  if (int gone = gate_vanished()) return gone;
  return result(::unlinkat(drive().backing(), relative(path).c_str(), AT_REMOVEDIR));
}

int symlink(const char* target, const char* path) {
  if (int gone = gate_vanished()) return gone;
  return result(::symlinkat(target, drive().backing(), relative(path).c_str()));
}

int rename(const char* from, const char* to, unsigned int flags) {
  const std::string source = relative(from);
  const std::string destination = relative(to);
  if (int refused = settle(
          drive().rules().decide(Op::rename, {source, destination}, std::nullopt, stopping, destination))) {
    return refused;
  }
  return result(
      ::renameat2(drive().backing(), source.c_str(), drive().backing(), destination.c_str(), flags));
}

int link(const char* from, const char* to) {
  if (int gone = gate_vanished()) return gone;
  return result(
      ::linkat(drive().backing(), relative(from).c_str(), drive().backing(), relative(to).c_str(), 0));
}

int chmod(const char* path, mode_t mode, fuse_file_info* fi) {
  if (int gone = gate_vanished()) return gone;
  if (fi != nullptr) return result(::fchmod(fd_of(fi), mode));
  return result(::fchmodat(drive().backing(), relative(path).c_str(), mode, 0));
}

int chown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
  if (int gone = gate_vanished()) return gone;
  if (fi != nullptr) return result(::fchown(fd_of(fi), uid, gid));
  return result(::fchownat(drive().backing(), relative(path).c_str(), uid, gid, AT_SYMLINK_NOFOLLOW));
}

int truncate(const char* path, off_t size, fuse_file_info* fi) {
  if (int gone = gate_vanished()) return gone;
  if (fi != nullptr) return result(::ftruncate(fd_of(fi), size));
  const int fd = ::openat(drive().backing(), relative(path).c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  const int status = result(::ftruncate(fd, size));
  ::close(fd);
  return status;
}

int utimens(const char* path, const struct timespec times[2], fuse_file_info* fi) {
  if (int gone = gate_vanished()) return gone;
  if (fi != nullptr) return result(::futimens(fd_of(fi), times));
  return result(::utimensat(drive().backing(), relative(path).c_str(), times, AT_SYMLINK_NOFOLLOW));
}

int open_backing(const char* path, int flags, mode_t mode, fuse_file_info* fi) {
  // Only a create carries O_CREAT here: the kernel takes it off the open of a file that is there.
  if (int refused = (flags & O_CREAT) != 0 ? gate_making(Op::open, path) : gate(Op::open, path))
    return refused;
  const int fd = ::openat(drive().backing(), relative(path).c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  fi->direct_io = 1;
  return 0;
}

int open(const char* path, fuse_file_info* fi) { return open_backing(path, fi->flags, 0, fi); }

int create(const char* path, mode_t mode, fuse_file_info* fi) {
  return open_backing(path, fi->flags | O_CREAT, mode, fi);
}

int read(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
  if (int refused = gate(Op::read, path)) return refused;
  const ssize_t count = ::pread(fd_of(fi), buffer, size, offset);
  return count < 0 ? -errno : static_cast<int>(count);
}

// Stores all of `size` bytes or fails; a short pwrite on the backing file is not the drive's doing.
int store(int fd, const char* bytes, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t count = ::pwrite(fd, bytes + done, size - done, offset + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return count < 0 ? -errno : -EIO;
    done += static_cast<size_t>(count);
  }
  return 0;
}

int write(const char* path, const char* bytes, size_t size, off_t offset, fuse_file_info* fi) {
  const WriteRange range{static_cast<std::uint64_t>(offset), size};
  const Verdict verdict = drive().rules().decide(Op::write, {relative(path)}, range, stopping);
  const size_t kept = verdict.keep ? std::min<size_t>(size, *verdict.keep) : (verdict.error ? 0 : size);
  if (int failed = store(fd_of(fi), bytes, kept, offset)) return failed;
  if (int refused = settle(verdict)) return refused;
  return static_cast<int>(kept);
}

int statfs(const char*, struct statvfs* st) {
  if (int gone = gate_vanished()) return gone;
  return result(::fstatvfs(drive().backing(), st));
}

int flush(const char* path, fuse_file_info* fi) {
  if (int refused = gate(Op::close, path)) return refused;
  // Closing a duplicate reports the backing file's own deferred errors without closing the original.
  return result(::close(::dup(fd_of(fi))));
}

// Releases a file or a directory: the kernel ignores the result, so no rule aims at it.
int release(const char*, fuse_file_info* fi) {
  ::close(fd_of(fi));
  return 0;
}

int sync_open_handle(Op op, const char* path, int data_only, fuse_file_info* fi) {
  if (int refused = gate(op, path)) return refused;
  return result(data_only ? ::fdatasync(fd_of(fi)) : ::fsync(fd_of(fi)));
}

int fsync(const char* path, int data_only, fuse_file_info* fi) {
  return sync_open_handle(Op::fsync, path, data_only, fi);
}

int opendir(const char* path, fuse_file_info* fi) {
  if (int refused = gate(Op::open, path)) return refused;
  const int fd = ::openat(drive().backing(), relative(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = static_cast<uint64_t>(fd);
  return 0;
}

int readdir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi, fuse_readdir_flags) {
  if (int gone = gate_vanished()) return gone;
  const int fd = ::dup(fd_of(fi));
  if (fd < 0) return -errno;
  DIR* directory = ::fdopendir(fd);
  if (directory == nullptr) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  ::rewinddir(directory);
  // Offset 0 for every entry: the library collects the whole listing and serves later reads from it.
  while (const dirent* entry = ::readdir(directory)) {
    struct stat st {};
    st.st_ino = entry->d_ino;
    st.st_mode = static_cast<mode_t>(DTTOIF(entry->d_type));
    if (fill(buffer, entry->d_name, &st, 0, static_cast<fuse_fill_dir_flags>(0)) != 0) break;
  }
  ::closedir(directory);
  return 0;
}

int fsyncdir(const char* path, int data_only, fuse_file_info* fi) {
  return sync_open_handle(Op::fsyncdir, path, data_only, fi);
}

}  // namespace

fuse_operations passthrough_operations() {
  fuse_operations operations{};
  operations.init = init;
  operations.getattr = getattr;
  operations.readlink = readlink;
  operations.mknod = mknod;
  operations.mkdir = mkdir;
  operations.unlink = unlink;
  operations.rmdir = rmdir;
  operations.symlink = symlink;
  operations.rename = rename;
  operations.link = link;
  operations.chmod = chmod;
  operations.chown = chown;
  operations.truncate = truncate;
  operations.utimens = utimens;
  operations.open = open;
  operations.create = create;
  operations.read = read;
  operations.write = write;
  operations.statfs = statfs;
  operations.flush = flush;
  operations.release = release;
  operations.fsync = fsync;
  operations.opendir = opendir;
  operations.readdir = readdir;
  operations.releasedir = release;
  operations.fsyncdir = fsyncdir;
  return operations;
}

}  // namespace veltrana::faultfs
