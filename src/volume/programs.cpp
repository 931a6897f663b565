// Hosts that eject and reveal through child programs: a sequence of calls, the first that succeeds ends it.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "volume/volume_host.hpp"

extern char** environ;

namespace veltrana::volume {
namespace {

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
  if (retry_on_eintr([&] { return ::waitpid(pid, &status, 0); }) != pid)
    return fail(last_system_error_text());
  return status;
}

}  // namespace detail

PathAction program_sequence(std::vector<ProgramCall> calls, std::string failure_message) {
  return [calls = std::move(calls), failure_message = std::move(failure_message)](const std::string& path) {
    return run_sequence(calls, path, failure_message);
  };
}

}  // namespace veltrana::volume
