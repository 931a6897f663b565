#pragma once

#include <dirent.h>

#include <memory>

namespace veltrana {

struct CloseDirectory {
  void operator()(DIR* directory) const { ::closedir(directory); }
};

// An open directory listing, closed on every path. Null when the directory could not be opened (errno
// tells why).
using DirectoryHandle = std::unique_ptr<DIR, CloseDirectory>;

inline DirectoryHandle open_directory(const char* path) { return DirectoryHandle(::opendir(path)); }

}  // namespace veltrana
