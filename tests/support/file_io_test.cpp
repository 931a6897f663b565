#include "support/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "support/unique_fd.hpp"

namespace veltrana {
namespace {

// A drive on the faultfs daemon, over a backing folder, inside a private mount namespace.
class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& why_not = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "no private mount namespace here (" << *why_not << ")";
    }
    if (const auto& why_not = faultfs::FaultDrive::why_unavailable()) {
      GTEST_SKIP() << "no fault drive here (" << *why_not << ")";
    }
    std::filesystem::create_directory(backing());
    std::filesystem::create_directory(mount_point());
  }

  std::filesystem::path backing() const { return scratch_.path() / "backing"; }
  std::filesystem::path mount_point() const { return scratch_.path() / "drive"; }

  fixtures::ScratchDir scratch_;
};

// Runs write_all on `file` in a child process and returns its outcome ("done" or the error sentence),
// or nothing when it has not returned within ten seconds. A write_all that keeps trying is then killed
// with its process, and the test goes on to stop the drive.
std::optional<std::string> write_all_in_child(const std::filesystem::path& file, std::string_view bytes) {
  int result[2];
  if (::pipe2(result, O_CLOEXEC) != 0) return "pipe2 failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
    const Status written = fd ? write_all(fd.get(), bytes) : fail("open failed");
    const std::string outcome = written ? "done" : written.error();
    (void)!::write(result[1], outcome.data(), outcome.size());
    ::_exit(0);
  }
  ::close(result[1]);
  const UniqueFd reader(result[0]);
  std::optional<std::string> outcome = std::string();
  for (;;) {
    pollfd ready{reader.get(), POLLIN, 0};
    if (::poll(&ready, 1, 10'000) <= 0) {
      ::kill(child, SIGKILL);
      outcome.reset();
      break;
    }
    char chunk[256];
    const ssize_t count = ::read(reader.get(), chunk, sizeof chunk);
    if (count <= 0) break;
    outcome->append(chunk, static_cast<std::size_t>(count));
  }
  ::waitpid(child, nullptr, 0);
  return outcome;
}

TEST_F(WriteAll, ADriveThatTakesNothingFailsTheWriteInsteadOfLooping) {
  faultfs::FaultDrive drive(backing(), mount_point());
  fixtures::write_file(backing() / "CONFIG.TXT", "");
  const int stalls = drive.add(faultfs::Rule::short_write("CONFIG.TXT", 0));
  const auto outcome = write_all_in_child(drive.on_drive("CONFIG.TXT"), "some text");
  ASSERT_TRUE(outcome) << "write_all did not return";
  // A write that takes nothing means the medium has no room: the user gets the system's sentence for it.
  EXPECT_EQ(*outcome, "No space left on device (os error 28)");
  EXPECT_EQ(drive.read_backing("CONFIG.TXT"), "");
  EXPECT_EQ(drive.fired(stalls), 1u);
}

TEST_F(WriteAll, ShortWritesAreResumedUntilEveryByteIsTaken) {
  faultfs::FaultDrive drive(backing(), mount_point());
  fixtures::write_file(backing() / "CONFIG.TXT", "");
  const int stops_short = drive.add(faultfs::Rule::short_write("CONFIG.TXT", 4).once());
  {
    const UniqueFd fd(::open(drive.on_drive("CONFIG.TXT").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd) << std::strerror(errno);
    ASSERT_TRUE(write_all(fd.get(), "[SETTINGS]\n"));
  }
  EXPECT_EQ(drive.fired(stops_short), 1u);
  EXPECT_EQ(drive.read_backing("CONFIG.TXT"), "[SETTINGS]\n");
}

TEST(WriteAllFailure, ReportsTheSystemsSentence) {
  const Status written = write_all(-1, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Bad file descriptor (os error 9)");
}

TEST(ReadAll, ReadsFromThePositionToTheEnd) {
  fixtures::ScratchDir scratch;
  const std::string big(70000, 'b');  // many times the first block
  for (const std::string& bytes : {std::string(), std::string("x\0y", 3), big}) {
    const auto path = scratch.path() / "in";
    fixtures::write_file(path, "head" + bytes);
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::lseek(fd.get(), 4, SEEK_SET), 4);
    const Expected<std::string> read = read_all(fd.get());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read.value(), bytes);
  }
  const Expected<std::string> failed = read_all(-1);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace veltrana
