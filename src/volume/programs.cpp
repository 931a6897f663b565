// Eject and reveal, whatever the host does for them, and the hosts that do them through child programs.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>

#include "internal.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "volume/volume_service.hpp"

extern char** environ;

namespace veltrana::volume {
namespace {

ProgramArgument literal(std::string text) { return {ProgramArgument::Kind::literal, std::move(text)}; }
ProgramArgument path_argument() { return {ProgramArgument::Kind::path, {}}; }

// A program reads an argument that begins with "-" as an option; "./-name" is the same file and is not.
std::string dash_safe(const std::string& path) { return path.starts_with('-') ? "./" + path : path; }

std::vector<std::string> expand(const ProgramCall& call, const std::string& path) {
  std::vector<std::string> argv;
  argv.reserve(call.size());
  for (const auto& argument : call) {
    argv.push_back(argument.kind == ProgramArgument::Kind::path ? dash_safe(path) : argument.text);
  }
  return argv;
}

Status run_sequence(const std::vector<ProgramCall>& calls, const std::string& path,
                    std::string_view failure_message) {
  for (const auto& call : calls) {
    if (call.empty()) continue;
    auto status = detail::run_program(expand(call, path));
    if (!status) return status.failure();
    if (status.value() == 0) return done;
  }
  return fail(std::string(failure_message));
}

}  // namespace

namespace detail {

Expected<int> run_program(const std::vector<std::string>& argv) {
  if (argv.empty()) return fail(system_error_text(ENOENT));
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int error = ::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
  if (error != 0) return fail(system_error_text(error));
  int status = 0;
  while (::waitpid(pid, &status, 0) != pid) {
    if (errno != EINTR) return fail(last_system_error_text());
  }
  return status;
}

}  // namespace detail

ProgramTable macos_programs() {
  return ProgramTable{
      .eject = {{literal("diskutil"), literal("eject"), path_argument()}},
      .reveal = {{literal("open"), literal("-R"), path_argument()}, {literal("open"), path_argument()}},
      .eject_failed = "Could not eject automatically. In Finder, eject the volume manually.",
      .reveal_failed = "Could not reveal path in Finder.",
  };
}

VolumeHost macos_host(std::vector<std::filesystem::path> mount_roots) {
  const ProgramTable programs = macos_programs();
  return VolumeHost{
      .mount_roots = std::move(mount_roots),
      .drive_rule = DriveRule::any_directory,
      .eject =
          [programs](const std::string& path) {
            return run_sequence(programs.eject, path, programs.eject_failed);
          },
      .reveal =
          [programs](const std::string& path) {
            return run_sequence(programs.reveal, path, programs.reveal_failed);
          },
  };
}

Status eject_device_volume(std::string_view device_id, const VolumeHost& host) {
  const auto label = detail::label_for_device(device_id);
  if (!label) return detail::unsupported_device(device_id);
  auto located = detail::locate_single_volume(device_id, host);
  if (!located) return located.failure();
  if (!located.value()) return fail(std::string(*label) + " is not currently mounted.");
  // The path's own bytes: a lossy text could name another folder.
  return host.eject(located.value()->native());
}

Status reveal_path(std::string_view path, const VolumeHost& host) {
  if (contains_nul(path)) return fail("The path contains a NUL character, which no file name can hold.");
  return host.reveal(std::string(path));
}

Status eject_device_volume(std::string_view device_id) { return eject_device_volume(device_id, this_host()); }

Status reveal_path(std::string_view path) { return reveal_path(path, this_host()); }

}  // namespace veltrana::volume
