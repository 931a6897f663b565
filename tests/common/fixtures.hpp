#pragma once

// What the native tests set up around the code they test: a temporary HOME, scratch directories, a
// private mount namespace for tmpfs drives, and plain file reading and writing.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veltrana::fixtures {

// Moves this process into a mount namespace of its own (as root, or else as root of a new user
// namespace), so that the tests can mount volumes without touching the machine's mounts. Must run while
// the process has a single thread; later calls return the first outcome. Returns why it failed, if it did.
const std::optional<std::string>& enter_private_mount_namespace();

// A fresh directory under the system's temporary directory, removed with its contents when the object
// goes (permissions a test took away are given back first). A tmpfs scratch directory (private
// namespace only) is a tmpfs itself and takes every mount made beneath it along when it goes.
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

// The environment of a locale in which LANGUAGE chooses the language of the program's messages, on every
// C library: C.UTF-8 did on glibc 2.36 (Debian 12), but later releases (Debian 13's 2.41) treat it as C,
// where gettext ignores LANGUAGE, and a minimal system has no other locale. Made once per test program
// with localedef from the locales package's sources into a folder of its own ("LOCPATH=<folder>",
// "LC_ALL=en_US.UTF-8"), removed when the program ends; nothing is installed on the machine. Throws
// where it cannot be made.
const std::vector<std::string>& messages_locale_environment();

// A fresh, empty home folder for one test: HOME points at it and USERPROFILE is unset while the object
// lives; both are restored and the folder removed afterwards.
class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();

  const std::string& path() const { return path_; }
  // The profile folder of device "r7350" under this home.
  std::string folder() const;
  // A new empty folder for other uses (a second home, a file to read), removed with the home.
  std::string make_scratch_folder();

 private:
  ScratchDir home_;
  std::string path_;
  std::vector<std::unique_ptr<ScratchDir>> scratch_;
  struct Saved {
    const char* name;
    std::optional<std::string> value;
  };
  std::vector<Saved> saved_;
};

// The time zone the process runs in (TZ) for one test; the one before, or none, comes back afterwards.
// A test that shows a local time names its zone: none may depend on the machine's.
class TimeZone {
 public:
  explicit TimeZone(const char* zone);
  TimeZone(const TimeZone&) = delete;
  TimeZone& operator=(const TimeZone&) = delete;
  ~TimeZone();

 private:
  std::optional<std::string> before_;
};

// Mount helpers, for use inside the private namespace only.
void remount_read_only(const std::filesystem::path& target);
void bind_mount(const std::filesystem::path& source, const std::filesystem::path& target);
void remount_bind_read_only(const std::filesystem::path& target);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
bool exists(const std::filesystem::path& path);  // without following a final link
// The names in a folder in the order the file system yields them, without "." and "..".
std::vector<std::string> folder_entries(const std::filesystem::path& path);
void set_mtime(const std::filesystem::path& path, long seconds);

}  // namespace veltrana::fixtures
