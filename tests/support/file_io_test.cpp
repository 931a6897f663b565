#include "support/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "support/unique_fd.hpp"

namespace veltrana {
namespace {

using faultfs::FaultDrive;
using faultfs::Op;
using faultfs::Rule;

// write_all against a drive that takes fewer bytes than asked (tests/faultfs): a write that reaches past
// a rule's offset stores the bytes below it and reports that shorter count, so a write at the rule's own
// offset stores nothing.
class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& why_not = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "no private mount namespace here (" << *why_not << ")";
    }
    if (const auto& why_not = FaultDrive::why_unavailable()) GTEST_SKIP() << "no FUSE here: " << *why_not;
    scratch_.emplace(fixtures::ScratchDir::Kind::tmpfs);
    std::filesystem::create_directories(scratch_->path() / "backing");
    std::filesystem::create_directories(scratch_->path() / "drive");
  }

  // Writes the bytes to "sink" on a drive with the rules, and returns the outcome ("done" or the error
  // sentence), what the drive stored and how many writes reached it.
  struct Outcome {
    std::string answer;
    std::optional<std::string> stored;
    std::uint64_t writes;
  };
  Outcome write_to_sink(const std::vector<Rule>& rules, std::string_view bytes) {
    fixtures::write_file(scratch_->path() / "backing" / "sink", "");
    FaultDrive drive(scratch_->path() / "backing", scratch_->path() / "drive", rules);
    Outcome outcome;
    {
      const UniqueFd fd(::open(drive.on_drive("sink").c_str(), O_WRONLY | O_CLOEXEC));
      EXPECT_TRUE(fd) << std::strerror(errno);
      const Status written = write_all(fd.get(), bytes);
      outcome.answer = written ? "done" : written.error();
    }
    outcome.writes = drive.count(Op::write, "sink");
    outcome.stored = drive.read_backing("sink");
    return outcome;
  }

  std::optional<fixtures::ScratchDir> scratch_;
};

TEST_F(WriteAll, ADriveThatTakesNothingFailsTheWriteInsteadOfLooping) {
  const Outcome outcome = write_to_sink({Rule::short_write("sink", 0)}, "some text");
  // A write that takes nothing means the medium has no room: the user gets the system's sentence for it.
  EXPECT_EQ(outcome.answer, "No space left on device (os error 28)");
  EXPECT_EQ(outcome.stored, "");
  EXPECT_EQ(outcome.writes, 1u);
}

TEST_F(WriteAll, ShortWritesAreResumedUntilEveryByteIsTaken) {
  // Three bytes per write: each rule cuts one write short, once.
  const Outcome outcome =
      write_to_sink({Rule::short_write("sink", 3).once(), Rule::short_write("sink", 6).once(),
                     Rule::short_write("sink", 9).once()},
                    "[SETTINGS]\n");
  EXPECT_EQ(outcome.answer, "done");
  EXPECT_EQ(outcome.stored, "[SETTINGS]\n");
  EXPECT_EQ(outcome.writes, 4u);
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
