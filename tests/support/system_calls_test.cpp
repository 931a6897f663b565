/*
 * Checks the wrappers for retrying, flushing and closing by provoking real kernel errors with a
 * pipe, a bad descriptor and a number that is not open. Interruption is the one case that is
 * imitated: a lambda sets errno and returns -1, as a system call would. Failed flushes and closes
 * are compared by their whole sentence, including the number Linux gives the error.
 */
#include "support/system_calls.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>

namespace veltrana {
namespace {

TEST(RetryOnEintr, CallsAgainOnlyWhileInterrupted) {
  int calls = 0;
  const int result = retry_on_eintr([&] {
    ++calls;
    if (calls < 3) {
      errno = EINTR;
      return -1;
    }
    return 7;
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(calls, 3);

  // Another error ends the loop after one call, and its errno must reach the caller unchanged.
  calls = 0;
  const int refused = retry_on_eintr([&] {
    ++calls;
    errno = EACCES;
    return -1;
  });
  EXPECT_EQ(refused, -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_EQ(calls, 1);
}

TEST(FsyncDirectory, FlushesAFolderAndTakesNothingToFlushAsDone) {
  const UniqueFd folder(::open(std::filesystem::temp_directory_path().c_str(), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(folder);
  EXPECT_TRUE(fsync_directory(folder.get()));

  // fsync of a pipe fails with EINVAL, as it does on a file system that cannot flush a folder.
  std::array<int, 2> pipe_ends{};
  ASSERT_EQ(::pipe(pipe_ends.data()), 0);
  const UniqueFd read_end(pipe_ends[0]), write_end(pipe_ends[1]);
  EXPECT_TRUE(fsync_directory(read_end.get()));
  // The EINVAL that is forgiven for a folder is a failure for a file.
  EXPECT_FALSE(flush_file(read_end.get()));

  const auto closed = fsync_directory(-1);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "Bad file descriptor (os error 9)");
}

TEST(CloseChecked, ClosesOnceAndReportsAFailedClose) {
  UniqueFd file(::open("/dev/null", O_RDONLY));
  ASSERT_TRUE(file);
  EXPECT_TRUE(close_checked(file));
  EXPECT_FALSE(file.valid());

  // No open descriptor has this number, so the close fails with EBADF.
  UniqueFd stale(1000000);
  const auto closed = close_checked(stale);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error(), "Bad file descriptor (os error 9)");
}

}  // namespace
}  // namespace veltrana
