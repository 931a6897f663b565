#pragma once

// What a command may not leave behind: an open file descriptor or a child process. Taken before and
// after a call and compared.

#include <sys/types.h>

#include <set>
#include <string>

namespace veltrana::fixtures {

struct ProcessResources {
  std::set<std::string> descriptors;  // the names in /proc/self/fd
  std::set<pid_t> children;           // the children of every thread of this process

  friend bool operator==(const ProcessResources&, const ProcessResources&) = default;
};

// The process's descriptors and children now, without `ignored_child` (a daemon the test itself started).
ProcessResources process_resources(pid_t ignored_child = -1);

}  // namespace veltrana::fixtures
