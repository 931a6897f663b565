#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace veltrana::volume::scratch {

// Moves this process into a mount namespace of its own (as root, or else as root of a new user
// namespace), so that the tests can mount volumes without touching the machine's mounts. Must run while
// the process has a single thread; later calls return the first outcome. Returns why it failed, if it did.
const std::optional<std::string>& enter_private_mount_namespace();

// A fresh directory under the system's temporary directory, removed with its contents when the object
// goes. A tmpfs scratch directory (private namespace only) is a tmpfs itself and takes every mount made
// beneath it along when it goes.
class ScratchDir {
 public:
  enum class Kind { plain, tmpfs };
  explicit ScratchDir(Kind kind = Kind::plain);
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::filesystem::path& path() const { return path_; }

  // Mounts a fresh tmpfs on target (created if missing) below a tmpfs scratch directory.
  void mount_tmpfs(const std::filesystem::path& target, const std::string& options = "size=1m");

 private:
  std::filesystem::path path_;
  bool base_mounted_ = false;
};

// Mount helpers, for use inside the private namespace only.
void remount_read_only(const std::filesystem::path& target);
void bind_mount(const std::filesystem::path& source, const std::filesystem::path& target);
void remount_bind_read_only(const std::filesystem::path& target);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

}  // namespace veltrana::volume::scratch
