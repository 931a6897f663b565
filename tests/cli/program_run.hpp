#pragma once

// The real program run as a process of its own, without a display or a session bus, as a user runs it.

#include <filesystem>
#include <string>
#include <vector>

namespace veltrana::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// The environment that has the program speak `language` (a LANGUAGE value, such as "de" or "en_XA"):
// a locale where LANGUAGE chooses (fixtures::messages_locale_environment), then `more`.
std::vector<std::string> speaking(const std::string& language, std::vector<std::string> more = {});

// Runs the program with `arguments` in `scratch`; its output goes to files there, so that neither stream
// can block the other. Its stdin reads `stdin_path`.
// With `terminal`, the program's stdout is that terminal instead (its output is then read from there).
Outcome run_program(const std::filesystem::path& scratch, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& extra_environment = {}, int terminal = -1,
                    const std::filesystem::path& stdin_path = "/dev/null");

// The same run of another program built for the tests, which reads the command line as the real one does.
Outcome run_other_program(const std::filesystem::path& program, const std::filesystem::path& scratch,
                          const std::vector<std::string>& arguments);

// The same run with stdout on `stdout_path` (e.g. "/dev/full"), or closed when it is empty; only its
// stderr is read back.
Outcome run_with_stdout(const std::filesystem::path& scratch, const std::vector<std::string>& arguments,
                        const std::string& stdout_path,
                        const std::vector<std::string>& extra_environment = {});

// What the program prints to a terminal: the same run with stdout on a pseudo-terminal.
Outcome run_on_terminal(const std::filesystem::path& scratch, const std::vector<std::string>& arguments,
                        const std::vector<std::string>& extra_environment);

}  // namespace veltrana::testing
