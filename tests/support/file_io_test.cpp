#include "support/file_io.hpp"

#define FUSE_USE_VERSION 34
#include <fcntl.h>
#include <fuse_lowlevel.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "common/fixtures.hpp"
#include "support/unique_fd.hpp"

namespace veltrana {
namespace {

// A FUSE file system with one file, "sink", that takes at most `limit` bytes per write and keeps what
// it took. With a limit of 0 it behaves like a drive that stops taking data: write(2) returns 0.
class SinkFileSystem {
 public:
  SinkFileSystem(const std::filesystem::path& mount_point, std::size_t limit) : limit_(limit) {
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    fuse_opt_add_arg(&args, "veltrana-sink");
    session_ = fuse_session_new(&args, &operations, sizeof operations, this);
    fuse_opt_free_args(&args);
    if (session_ == nullptr) throw std::runtime_error("fuse_session_new failed");
    if (fuse_session_mount(session_, mount_point.c_str()) != 0) {
      fuse_session_destroy(session_);
      throw std::runtime_error("fuse_session_mount failed");
    }
    loop_ = std::thread([session = session_] { fuse_session_loop(session); });
  }
  SinkFileSystem(const SinkFileSystem&) = delete;
  SinkFileSystem& operator=(const SinkFileSystem&) = delete;
  ~SinkFileSystem() {
    // The lazy unmount ends the connection, and with it the loop's wait for the next request.
    fuse_session_exit(session_);
    fuse_session_unmount(session_);
    loop_.join();
    fuse_session_destroy(session_);
  }

  const std::string& taken() const { return taken_; }
  int writes() const { return writes_; }

 private:
  static constexpr fuse_ino_t sink_inode = 2;

  static SinkFileSystem& of(fuse_req_t request) {
    return *static_cast<SinkFileSystem*>(fuse_req_userdata(request));
  }

  static struct stat attributes(fuse_ino_t inode) {
    struct stat status {};
    status.st_ino = inode;
    status.st_mode = inode == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0666);
    status.st_nlink = 1;
    return status;
  }

  static void lookup(fuse_req_t request, fuse_ino_t parent, const char* name) {
    if (parent != FUSE_ROOT_ID || std::strcmp(name, "sink") != 0) {
      fuse_reply_err(request, ENOENT);
      return;
    }
    fuse_entry_param entry{};
    entry.ino = sink_inode;
    entry.attr = attributes(sink_inode);
    fuse_reply_entry(request, &entry);
  }

  static void getattr(fuse_req_t request, fuse_ino_t inode, fuse_file_info*) {
    const struct stat status = attributes(inode);
    fuse_reply_attr(request, &status, 0);
  }

  static void open(fuse_req_t request, fuse_ino_t, fuse_file_info* file) {
    file->direct_io = 1;  // every write(2) reaches `write` below and returns what it answers
    fuse_reply_open(request, file);
  }

  static void write(fuse_req_t request, fuse_ino_t, const char* bytes, std::size_t size, off_t,
                    fuse_file_info*) {
    SinkFileSystem& self = of(request);
    const std::size_t taken = std::min(size, self.limit_);
    self.taken_.append(bytes, taken);
    ++self.writes_;
    fuse_reply_write(request, taken);
  }

  static constexpr fuse_lowlevel_ops operations = [] {
    fuse_lowlevel_ops ops{};
    ops.lookup = lookup;
    ops.getattr = getattr;
    ops.open = open;
    ops.write = write;
    return ops;
  }();

  std::size_t limit_;
  std::string taken_;  // touched by the loop's thread only while the test waits in write(2)
  int writes_ = 0;
  fuse_session* session_ = nullptr;
  std::thread loop_;
};

class WriteAll : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& why_not = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "no private mount namespace here (" << *why_not << ")";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse here";
  }

  fixtures::ScratchDir scratch_;
};

// Runs write_all on `file` in a child process and returns its outcome ("done" or the error sentence),
// or nothing when it has not returned within ten seconds. The child, not this process, is the file
// system's client: a write_all that keeps trying can then be killed, while this process's FUSE server
// stays up to answer it.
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
  SinkFileSystem drive(scratch_.path(), 0);
  const auto outcome = write_all_in_child(scratch_.path() / "sink", "some text");
  ASSERT_TRUE(outcome) << "write_all did not return";
  EXPECT_EQ(*outcome, "failed to write whole buffer");
  EXPECT_EQ(drive.writes(), 1);
}

TEST_F(WriteAll, ShortWritesAreResumedUntilEveryByteIsTaken) {
  SinkFileSystem drive(scratch_.path(), 3);
  {
    const UniqueFd fd(::open((scratch_.path() / "sink").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(fd) << std::strerror(errno);
    ASSERT_TRUE(write_all(fd.get(), "[SETTINGS]\n"));
  }
  EXPECT_EQ(drive.taken(), "[SETTINGS]\n");
  EXPECT_EQ(drive.writes(), 4);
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
