// Where the program takes its window module from: only beside its own file, or without /proc only from
// the folder it is installed to, and only a regular file. Run as the real program without arguments
// (which opens the window) in a private mount namespace; no module it refuses ever needs a display.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "common/fixtures.hpp"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
namespace fixtures = veltrana::fixtures;

constexpr std::string_view refused = "Failed to setup app: the window module could not be loaded: ";

struct Ended {
  bool in_time = false;  // false: it was still waiting after the guard and was killed
  int status = -1;
  std::string err;
};

// Starts `program` without arguments in `folder`, with /proc hidden under an empty tmpfs in a mount
// namespace of its own when `without_proc`, and waits for it. The guard only keeps a program that hangs
// from holding the test for ever; it is no measure of speed.
Ended run_window_start(const fs::path& program, const fs::path& folder, bool without_proc) {
  const fs::path err = folder / ".stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    // Only system calls from here on: the test's other threads are gone in this copy of the process.
    if (without_proc &&
        (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
         ::mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0)) {
      ::_exit(120);
    }
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (::chdir(folder.c_str()) != 0 || err_fd < 0 || ::dup2(err_fd, 2) < 0) ::_exit(121);
    char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
    char empty[] = "DISPLAY=";
    char* const envp[] = {empty, nullptr};
    ::execve(program.c_str(), argv, envp);
    ::_exit(122);
  }
  Ended ended;
  if (child < 0) return ended;
  int status = 0;
  for (int waited_ms = 0; waited_ms < 60'000; waited_ms += 20) {
    if (::waitpid(child, &status, WNOHANG) == child) {
      ended.in_time = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!ended.in_time) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  ended.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ended.err = fixtures::read_file(err);
  return ended;
}

class WindowModule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests hide /proc in a mount namespace of the program's own: " << *problem;
    }
  }
  fixtures::ScratchDir scratch_;
};

TEST_F(WindowModule, WithoutProcAModuleInTheWorkingFolderNeverRuns) {
  fs::copy_file(VELTRANA_PLANTED_MODULE, scratch_.path() / VELTRANA_WINDOW_MODULE);
  const Ended ended = run_window_start(VELTRANA_PROGRAM, scratch_.path(), true);
  ASSERT_TRUE(ended.in_time) << ended.err;
  EXPECT_FALSE(fixtures::exists(scratch_.path() / "planted-module-ran"));
  EXPECT_EQ(ended.status, 101) << ended.err;
  // The one place left is the installed program's folder, fixed when the program was built.
  if (!fixtures::exists(VELTRANA_INSTALLED_WINDOW_MODULE)) {
    EXPECT_THAT(ended.err, HasSubstr(std::string(refused) + VELTRANA_INSTALLED_WINDOW_MODULE));
  }
}

// dlopen would wait for ever on a FIFO, and a folder is no library either: neither is opened as one.
TEST_F(WindowModule, OnlyARegularFileBesideTheProgramIsTaken) {
  for (const bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a folder");
    fixtures::ScratchDir folder;
    const fs::path program = folder.path() / "veltrana-config";
    fs::copy_file(VELTRANA_PROGRAM, program);
    const fs::path module = folder.path() / VELTRANA_WINDOW_MODULE;
    if (fifo) {
      ASSERT_EQ(::mkfifo(module.c_str(), 0600), 0);
    } else {
      fs::create_directory(module);
    }
    const Ended ended = run_window_start(program, folder.path(), false);
    ASSERT_TRUE(ended.in_time) << "the start still waited on the module's place";
    EXPECT_EQ(ended.status, 101) << ended.err;
    EXPECT_EQ(ended.err, std::string(refused) + module.string() + " is not a regular file\n");
  }
}

}  // namespace
