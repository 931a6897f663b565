#include "cli/program_run.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/fixtures.hpp"

extern char** environ;

namespace veltrana::testing {

namespace fs = std::filesystem;

namespace {

// Where the program's stdout goes: a file in the scratch folder that is read back, a terminal, another
// path, or nowhere.
struct StdoutTo {
  int terminal = -1;
  std::optional<std::string> path;
};

Outcome spawn_program(const fs::path& scratch, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& extra_environment, const StdoutTo& stdout_to,
                      const fs::path& stdin_path, const fs::path& program = VELTRANA_PROGRAM) {
  std::vector<std::string> environment = extra_environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    if (variable.starts_with("DISPLAY=") || variable.starts_with("WAYLAND_DISPLAY=") ||
        variable.starts_with("DBUS_SESSION_BUS_ADDRESS=") || variable.starts_with("NO_COLOR=")) {
      continue;
    }
    // The program speaks the user's language: a test that expects a language says so, and the machine's
    // own (the second pass runs these tests in German) does not change what the others read.
    if (variable.starts_with("LANG=") || variable.starts_with("LANGUAGE=") || variable.starts_with("LC_")) {
      continue;
    }
    environment.emplace_back(variable);
  }
  std::vector<char*> envp;
  for (auto& variable : environment) envp.push_back(variable.data());
  envp.push_back(nullptr);
  std::vector<std::string> all = {program.string()};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const fs::path out = scratch / ".stdout";
  const fs::path err = scratch / ".stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, scratch.c_str());
  // Never the test's own terminal: a program that asks would wait for an answer nobody gives.
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  const bool read_back = stdout_to.terminal < 0 && !stdout_to.path;
  if (stdout_to.terminal >= 0) {
    posix_spawn_file_actions_adddup2(&actions, stdout_to.terminal, 1);
  } else if (stdout_to.path && stdout_to.path->empty()) {
    posix_spawn_file_actions_addclose(&actions, 1);
  } else if (stdout_to.path) {
    posix_spawn_file_actions_addopen(&actions, 1, stdout_to.path->c_str(), O_WRONLY, 0);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  }
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  Outcome outcome;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "could not start the program";
    return outcome;
  }
  int wait_status = 0;
  ::waitpid(child, &wait_status, 0);
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (read_back) outcome.out = veltrana::fixtures::read_file(out);
  outcome.err = veltrana::fixtures::read_file(err);
  fs::remove(out);
  fs::remove(err);
  return outcome;
}

}  // namespace

// Runs the program with `arguments` in `scratch`; its output goes to files there, so that neither stream
// can block the other.
// With `terminal`, the program's stdout is that terminal instead (its output is then read from there).
Outcome run_program(const fs::path& scratch, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extra_environment, int terminal,
                    const fs::path& stdin_path) {
  return spawn_program(scratch, arguments, extra_environment, {terminal, std::nullopt}, stdin_path);
}

Outcome run_other_program(const fs::path& program, const fs::path& scratch,
                          const std::vector<std::string>& arguments) {
  return spawn_program(scratch, arguments, {}, {}, "/dev/null", program);
}

Outcome run_with_stdout(const fs::path& scratch, const std::vector<std::string>& arguments,
                        const std::string& stdout_path, const std::vector<std::string>& extra_environment) {
  return spawn_program(scratch, arguments, extra_environment, {-1, stdout_path}, "/dev/null");
}

// What the program prints to a terminal: the same run with stdout on a pseudo-terminal.
Outcome run_on_terminal(const fs::path& scratch, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& extra_environment) {
  int controller = -1;
  int terminal = -1;
  if (::openpty(&controller, &terminal, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return {};
  }
  ::fcntl(controller, F_SETFD, FD_CLOEXEC);
  Outcome outcome = run_program(scratch, arguments, extra_environment, terminal, "/dev/null");
  ::close(terminal);
  char chunk[4096];
  for (;;) {
    const ssize_t count = ::read(controller, chunk, sizeof chunk);
    if (count <= 0) break;  // EIO once the program has gone and everything was read
    outcome.out.append(chunk, static_cast<std::size_t>(count));
  }
  ::close(controller);
  return outcome;
}

std::vector<std::string> speaking(const std::string& language, std::vector<std::string> more) {
  std::vector<std::string> environment = fixtures::messages_locale_environment();
  environment.push_back("LANGUAGE=" + language);
  environment.insert(environment.end(), more.begin(), more.end());
  return environment;
}

}  // namespace veltrana::testing
