#include "support/file_io.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/fixtures.hpp"
#include "support/unique_fd.hpp"

namespace veltrana {
namespace {

// No file here can be made to take nothing, so these write calls act like a file system that does. A
// plain function pointer carries no state: the number of calls is kept here.
int calls = 0;

ssize_t takes_nothing(int, const void*, std::size_t) {
  ++calls;
  return 0;
}

ssize_t interrupted_then_one_byte(int fd, const void* bytes, std::size_t) {
  if (++calls % 2 == 1) {
    errno = EINTR;
    return -1;
  }
  return ::write(fd, bytes, 1);
}

TEST(WriteAll, AWriteThatTakesNothingFailsInsteadOfLooping) {
  calls = 0;
  const Status written = write_all(-1, "some text", takes_nothing);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "failed to write whole buffer");
  EXPECT_EQ(calls, 1);
}

TEST(WriteAll, ResumesAfterSignalsAndShortWrites) {
  fixtures::ScratchDir scratch;
  const auto path = scratch.path() / "out";
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  ASSERT_TRUE(fd);
  calls = 0;
  ASSERT_TRUE(write_all(fd.get(), "abc", interrupted_then_one_byte));
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(fixtures::read_file(path), "abc");
}

TEST(WriteAll, ReportsTheSystemsSentence) {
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
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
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
