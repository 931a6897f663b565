#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "cli/command_line.hpp"
#include "main/window_module.hpp"
#include "page/asset_table.hpp"
#include "support/system_error_text.hpp"
#include "support/translate.hpp"
#include "support/unique_fd.hpp"

namespace {

using veltrana::_;

// The window module sits beside the program's own file, wherever it is installed or built; the kernel's
// link to the running file names that folder. Where it cannot be read (no /proc in a chroot or a
// container), only the folder the build installs the module to is taken: never the working folder or a
// path from the environment, which name places others can fill.
std::filesystem::path program_folder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error && self.is_absolute()) return self.parent_path();
  return {};
}

std::filesystem::path window_module_path() {
  const std::filesystem::path folder = program_folder();
  if (!folder.empty()) return folder / veltrana::window_module_name;
  return veltrana::installed_window_module;
}

// The catalogues are found as the window module is, by the program's own folder: the build tree keeps
// them in a `locale` folder beside the program it builds; an installed program has none there and takes
// the prefix's (share/locale), reached from its folder so that a moved prefix keeps its translations.
std::filesystem::path translations_folder() {
  const std::filesystem::path folder = program_folder();
  if (folder.empty()) return veltrana::installed_translations;
  std::error_code error;
  if (std::filesystem::is_directory(folder / "locale", error)) return folder / "locale";
  return (folder / veltrana::installed_translations_from_program).lexically_normal();
}

[[noreturn]] void cannot_load(const std::string& why) {
  // TRANSLATORS: {reason} is why the program's window part could not be opened, often the system's words.
  const std::string sentence =
      _("Failed to setup app: the window module could not be loaded: {reason}", {{"reason", why}});
  std::fprintf(stderr, "%s\n", sentence.c_str());
  std::_Exit(101);
}

// dlopen opens the path with a blocking open(2), which a FIFO in the module's place would hold for
// ever, and would read a device as readily as a file. So the module is opened first without waiting and
// taken only as a regular file. dlopen then opens the same path again: a file swapped in between could
// come only from someone who can write the program's own folder, who could as well replace the module
// or the program, so the second open gives nobody more. (Loading through /proc/self/fd would close that
// gap but leave debuggers and the sanitizers' symbolizer with a name that means nothing to them.)
void* load_window_module(const std::filesystem::path& path) {
  const veltrana::UniqueFd opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened) cannot_load(path.string() + ": " + veltrana::last_system_error_text());
  struct stat status {};
  if (::fstat(opened.get(), &status) != 0)
    cannot_load(path.string() + ": " + veltrana::last_system_error_text());
  if (!S_ISREG(status.st_mode)) cannot_load(_("{path} is not a regular file", {{"path", path.string()}}));
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) cannot_load(::dlerror());
  return module;
}

int open_window() {
  const std::filesystem::path path = window_module_path();
  void* module = load_window_module(path);
  auto* open =
      reinterpret_cast<decltype(&veltrana_open_window)>(::dlsym(module, veltrana::window_module_entry));
  if (open == nullptr) {
    // TRANSLATORS: {path} is the file of the program's window part.
    const std::string sentence =
        _("Failed to setup app: {path} has no window entry", {{"path", path.string()}});
    std::fprintf(stderr, "%s\n", sentence.c_str());
    std::_Exit(101);
  }
  return open();
}

// WebKit's own allocator gives freed memory back from a scavenger thread, in many small madvise calls.
// The idle window's drive poll (every 1500 ms, a message to the web process and back) is a burst of
// allocation that woke it in both processes, the largest single cost at idle; a command-line check spent
// about a tenth of its time in those calls. With "Malloc" set WebKit uses the C library's allocator. Its
// hardening against hostile pages (segregated heaps) is not needed: the window only ever shows the
// packaged page, and the command line evaluates only the model built into the program.
//
// JavaScriptCore reads the variable at its first allocation, which comes after this, and the window's
// libraries load later still, with the window module; the web process inherits it. The installed
// launcher (data/veltrana-config.in) sets it too. A value the user set is kept.
void use_system_allocator() { ::setenv("Malloc", "1", 0); }

}  // namespace

// The arguments are read before GTK starts: any argument at all means the command line, which needs
// no display and never loads the window's libraries; none opens the window.
int main(int argc, char** argv) {
  use_system_allocator();
  veltrana::use_translations(translations_folder());
  const std::vector<std::string_view> arguments(argc > 0 ? argv + 1 : argv, argv + argc);
  if (const auto status = veltrana::cli::run_command_line(arguments, veltrana::model_bundle_table())) {
    return *status;
  }
  return open_window();
}
