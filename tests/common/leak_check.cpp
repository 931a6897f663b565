#include "common/leak_check.hpp"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace veltrana::fixtures {

ProcessResources process_resources(pid_t ignored_child) {
  ProcessResources now;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    now.descriptors.insert(entry.path().filename());
  }
  // The directory listing itself held one descriptor while it ran; it is closed again by now.
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t pid; children >> pid;) {
      if (pid != ignored_child) now.children.insert(pid);
    }
  }
  return now;
}

}  // namespace veltrana::fixtures
