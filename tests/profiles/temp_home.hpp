#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veltrana::profiles::testing {

// A fresh, empty home folder under /tmp for one test: HOME points at it and USERPROFILE is unset while
// the object lives; both are restored and the folder removed afterwards.
class TempHome {
 public:
  TempHome();
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome();

  const std::string& path() const { return path_; }
  // The profile folder of device "r7350" under this home.
  std::string folder() const;
  // A new empty folder under /tmp for other uses (a second home, a file to read), removed with the home.
  std::string make_scratch_folder();

 private:
  std::string path_;
  std::vector<std::string> scratch_;
  struct Saved {
    const char* name;
    bool was_set;
    std::string value;
  };
  std::vector<Saved> saved_;
};

void write_file(const std::string& path, std::string_view bytes);
std::string read_file(const std::string& path);
bool exists(const std::string& path);
// The names in a folder in the order the file system yields them, without "." and "..".
std::vector<std::string> folder_entries(const std::string& path);
void set_mtime(const std::string& path, long seconds);

// Moves this process into a private mount namespace (as root directly, otherwise through an
// unprivileged user namespace), once. Returns an empty string on success, else why it is not possible.
std::string enter_private_mount_namespace();

}  // namespace veltrana::profiles::testing
