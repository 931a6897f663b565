#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command_line.hpp"
#include "main/window_module.hpp"
#include "page/asset_table.hpp"

namespace {

// The window module sits beside the program's own file, wherever it is installed or built. The path
// comes from the kernel's link to the running file, never from the environment.
std::filesystem::path window_module_path() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return (error ? std::filesystem::path(".") : self.parent_path()) / veltrana::window_module_name;
}

int open_window() {
  const std::filesystem::path path = window_module_path();
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    std::fprintf(stderr, "Failed to setup app: the window module could not be loaded: %s\n", ::dlerror());
    std::_Exit(101);
  }
  auto* open =
      reinterpret_cast<decltype(&veltrana_open_window)>(::dlsym(module, veltrana::window_module_entry));
  if (open == nullptr) {
    std::fprintf(stderr, "Failed to setup app: %s has no window entry\n", path.c_str());
    std::_Exit(101);
  }
  return open();
}

}  // namespace

// The arguments are read before GTK starts: any argument at all means the command line, which needs
// no display and never loads the window's libraries; none opens the window.
int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  if (const auto status = veltrana::cli::run_command_line(arguments, veltrana::model_bundle_table())) {
    return *status;
  }
  return open_window();
}
