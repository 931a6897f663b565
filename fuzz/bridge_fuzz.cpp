// The bridge as outside input: any text the page can post goes through the message parser, the router
// and the command dispatcher, and every request gets exactly one reply the page can read. Half of the
// inputs pick a real command and fuzz only its argument record, so the commands themselves are reached.
//
// The commands run for real, so the process first moves into a private mount namespace where the drive
// roots are empty tmpfs folders, HOME is a temporary folder, and no program or session bus can be found:
// a fuzzed command cannot touch the machine's files, drives or desktop.

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/fixtures.hpp"
#include "fuzz_support.hpp"
#include "lib/dispatch_command.hpp"
#include "shell/bridge_protocol.hpp"
#include "shell/dialog_options.hpp"
#include "shell/menu.hpp"
#include "support/text.hpp"

namespace {

using namespace veltrana;

// The names an input can pick: every command of the program, the dialogs', the menu's, and one that is no
// command.
std::vector<std::string_view> request_names() {
  const std::span<const std::string_view> commands = command_names();
  std::vector<std::string_view> names(commands.begin(), commands.end());
  names.push_back(shell::open_dialog_command);
  names.push_back(shell::save_dialog_command);
  names.push_back(shell::set_menu_enabled_command);
  names.push_back("no_such_command");
  return names;
}

bool is_directory(const char* path) {
  struct stat status {};
  return ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
}

// Covers each drive root of this host with an empty tmpfs, inside the private namespace only.
void hide_drive_roots() {
  for (const char* root : {"/media", "/run/media", "/run/user"}) {
    if (is_directory(root)) {
      fuzz::require(::mount("tmpfs", root, "tmpfs", 0, "size=1m") == 0, "cannot cover a drive root");
    }
  }
}

struct Sandbox {
  fixtures::TempHome home;
  std::unique_ptr<fixtures::ScratchDir> no_programs = std::make_unique<fixtures::ScratchDir>();
  Sandbox() {
    ::setenv("PATH", no_programs->path().c_str(), 1);
    // Eject and reveal reach UDisks2 and the file manager over D-Bus, and GIO's default handlers.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);
    ::setenv("XDG_DATA_HOME", no_programs->path().c_str(), 1);
    ::setenv("XDG_DATA_DIRS", no_programs->path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", no_programs->path().c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", no_programs->path().c_str(), 1);
    ::setenv("GIO_USE_VFS", "local", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }
};

// The request the input stands for: the raw posted text, or a real command with a fuzzed argument record.
std::string message_of(std::string_view input) {
  if (input.empty() || (input.front() & 1) == 0) return std::string(input.empty() ? input : input.substr(1));
  static const std::vector<std::string_view> names = request_names();
  const std::string_view name = names[static_cast<unsigned char>(input.front() >> 1) % names.size()];
  auto args = nlohmann::json::parse(input.substr(1), nullptr, /*allow_exceptions=*/false);
  if (args.is_discarded()) args = std::string(input.substr(1));
  nlohmann::json message = {{"command", name}, {"args", args}};
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// A saved file goes wherever its path says, and the namespace keeps the machine's files no safer than its
// mounts: the path is made one name inside the sandbox's home, so what the save does with any name
// ("", ".", "..", bytes) is still covered.
void confine_saved_file(shell::CommandRequest& request, const std::string& home) {
  if (request.command != "write_text_file") return;
  auto* args = std::get_if<nlohmann::json>(&request.payload);
  if (args == nullptr || !args->is_object()) return;
  const auto path = args->find("path");
  if (path == args->end() || !path->is_string()) return;
  std::string name = path->get<std::string>();
  std::ranges::replace(name, '/', '_');
  *path = home + "/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Without a private mount namespace (a container without the capability, a chroot whose "/" is not a
  // mount point) the commands would reach the machine's own drives and files: the target does not run.
  if (const auto& refused = fixtures::enter_private_mount_namespace()) {
    fuzz::skip_target("no private mount namespace for the commands (" + *refused + ")");
  }
  hide_drive_roots();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Sandbox sandbox;

  const std::string message = message_of(fuzz::as_text(data, size));
  auto request = shell::parse_bridge_message(message);
  if (!request) {
    fuzz::require(is_valid_utf8(request.error()), "a refusal is not UTF-8 text");
    return 0;
  }
  // A dialog needs a window; its options are what the page controls.
  if (request->command == shell::open_dialog_command) {
    const auto options = shell::parse_open_dialog_options(request->payload);
    if (!options) fuzz::require(is_valid_utf8(options.error()), "a refusal is not UTF-8 text");
    return 0;
  }
  if (request->command == shell::save_dialog_command) {
    const auto options = shell::parse_save_dialog_options(request->payload);
    if (!options) fuzz::require(is_valid_utf8(options.error()), "a refusal is not UTF-8 text");
    return 0;
  }
  if (request->command == shell::set_menu_enabled_command) {
    const auto states = shell::parse_menu_enabled(request->payload);
    if (!states) fuzz::require(is_valid_utf8(states.error()), "a refusal is not UTF-8 text");
    return 0;
  }
  confine_saved_file(request.value(), sandbox.home.path());
  // The dispatcher itself, not the router's guard around it: an exception escaping a command is a fault.
  int replies = 0;
  std::string envelope;
  const bool known = dispatch_command(
      request.value(),
      [&](const shell::CommandReply& answer) {
        ++replies;
        envelope = shell::reply_envelope(answer);
      },
      volume::this_host());
  if (!known) envelope = shell::reply_envelope(shell::command_not_found(request->command));
  fuzz::require(replies == (known ? 1 : 0), "a command gave no reply or more than one");
  const auto parsed = nlohmann::json::parse(envelope, nullptr, /*allow_exceptions=*/false);
  fuzz::require(parsed.is_object() && parsed.contains("ok") && parsed.contains("value"),
                "the reply is not an envelope the page can read");
  fuzz::empty_folder(sandbox.home.path());
  return 0;
}
