/*
 * Checks the fault drive against a real FUSE mount: files pass through unchanged, rules fail,
 * shorten or delay the operations they name, and a drive that ends leaves nothing behind. The
 * fixture enters a private mount namespace, skips where FUSE is missing, and sets up a backing
 * folder and a mount point. A typical test puts files straight into the backing folder, mounts a
 * drive, acts through the mount with plain system calls, then compares errno values, the daemon's
 * counters and the bytes in the backing folder. Small helpers turn one system call into one errno,
 * so that tables of cases can drive the parameterized suites.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"

namespace veltrana::faultfs {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fixtures::read_file;
using fixtures::ScratchDir;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The errno of a failed call, or 0 when it succeeded.
int errno_of(long result) { return result == -1 ? errno : 0; }

// A directory tree as relative names and what they hold: bytes, "<dir>" or "-> target".
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  // The iterator lists a link to a directory but does not descend into it. Names are taken
  // relative to the root, so a snapshot of the backing folder can be compared with one of the
  // mount.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = entry.path().lexically_relative(root).string();
    // The link test has to come first: is_directory follows links, so a link to a folder would
    // otherwise be recorded as "<dir>" and its target lost.
    if (entry.is_symlink()) {
      entries[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      entries[name] = "<dir>";
    } else {
      entries[name] = read_file(entry.path());
    }
  }
  return entries;
}

// The listing includes the descriptor that the iteration itself holds open. The kernel hands out
// the lowest free number, so two calls with the same descriptors open still give equal sets. Only
// the numbers are compared, not what they refer to.
std::set<std::string> open_descriptors() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) names.insert(entry.path().filename());
  return names;
}

// With WNOHANG, waitpid gives 0 for children still running, a pid for one that has ended but was
// not reaped, and -1 with ECHILD when there are none. Both a running child and a zombie therefore
// count as left behind. A zombie found here is reaped by the call.
bool has_child_processes() { return !(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD); }

// Waits, without a time limit that could fail a slow machine, until `condition` holds or a minute passed.
bool eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!condition()) {
    // The deadline is looked at only after the condition has failed, so the condition is tried at
    // least once and a late success still counts.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A drive over a backing folder in a tmpfs scratch folder, mounted where a desktop would mount it.
class FaultDriveTest : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from SetUp and keeps the test body from running. The namespace comes first
  // because why_unavailable probes by mounting, which must happen inside it. A skipped test leaves
  // scratch_ and drive_ empty.
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "The fault drive is mounted in a private mount namespace, which is not available here: "
                   << *problem;
    }
    if (const auto& problem = FaultDrive::why_unavailable()) {
      GTEST_SKIP() << "FUSE is not available here: " << *problem;
    }
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    backing_ = scratch_->path() / "backing";
    mount_point_ = scratch_->path() / "media" / "R-7350";
    fs::create_directories(backing_);
    fs::create_directories(mount_point_);
  }

  // emplace destroys a drive already held in drive_ before it makes the new one, so a reference
  // from an earlier call dangles after the next. A test that needs two drives at once has to keep
  // the first elsewhere.
  FaultDrive& mount(const std::vector<Rule>& rules = {}) {
    drive_.emplace(backing_, mount_point_, rules);
    return *drive_;
  }

  // Writes past the mount, directly into the backing folder, so no rule can fire on it and no
  // operation is counted for it.
  void put(const std::string& relative, const std::string& bytes) {
    fixtures::write_file(backing_ / relative, bytes);
  }

  std::optional<ScratchDir> scratch_;
  fs::path backing_;
  fs::path mount_point_;
  std::optional<FaultDrive> drive_;  // last, so that it is unmounted before the scratch folder goes
};

// --- Passing through ----------------------------------------------------------------------------------

TEST_F(FaultDriveTest, PassesFilesFoldersAndLinksThroughInBothDirections) {
  put("old.txt", "old bytes");
  FaultDrive& drive = mount();

  const int fd = ::open(drive.on_drive("CONFIG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  EXPECT_EQ(::write(fd, "new bytes", 9), 9);
  EXPECT_EQ(errno_of(::fsync(fd)), 0);
  EXPECT_EQ(errno_of(::close(fd)), 0);
  EXPECT_EQ(drive.read_backing("CONFIG.TXT"), "new bytes");
  // Each step reached the daemon, where a rule can catch it: no cache absorbed the fsync or the close.
  for (const Op op : {Op::open, Op::write, Op::fsync, Op::close}) {
    // Creating the file is counted as an open. The count must be exactly one, so an operation
    // repeated on the way to the daemon would fail the test as well as one that was swallowed.
    EXPECT_EQ(drive.count(op, "CONFIG.TXT"), 1u) << op_name(op);
  }

  // A change made behind the drive's back shows through the mount at once.
  EXPECT_EQ(read_file(drive.on_drive("old.txt")), "old bytes");
  // The new text is longer than the old (29 bytes against 9), so a stale cached size would cut the
  // second read short even if the data were fresh.
  put("old.txt", "changed in the backing folder");
  EXPECT_EQ(read_file(drive.on_drive("old.txt")), "changed in the backing folder");

  fs::create_directory(drive.on_drive("sub"));
  fs::rename(drive.on_drive("old.txt"), drive.on_drive("sub/moved.txt"));
  fs::create_symlink("../CONFIG.TXT", drive.on_drive("sub/link"));
  fixtures::write_file(drive.on_drive("gone.txt"), "short-lived");
  fs::remove(drive.on_drive("gone.txt"));
  // The absence of gone.txt and old.txt matters as much as the entries listed: it shows that the
  // unlink and the rename reached the backing folder. The link target is kept as written, not
  // resolved.
  const std::map<std::string, std::string> expected = {{"CONFIG.TXT", "new bytes"},
                                                       {"sub", "<dir>"},
                                                       {"sub/link", "-> ../CONFIG.TXT"},
                                                       {"sub/moved.txt", "changed in the backing folder"}};
  EXPECT_EQ(snapshot(backing_), expected);
  EXPECT_EQ(snapshot(drive.mount_point()), expected);

  // An fsync on a directory's descriptor arrives as fsyncdir, an operation apart from fsync, and
  // the root of the drive is named ".".
  const int directory = ::open(drive.mount_point().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(directory, 0) << std::strerror(errno);
  EXPECT_EQ(errno_of(::fsync(directory)), 0);
  ::close(directory);
  EXPECT_EQ(drive.count(Op::fsyncdir, "."), 1u);
}

// --- Rules that fail an operation ---------------------------------------------------------------------

struct FailureCase {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores and must
  // differ from the other cases.
  const char* name;
  Op op;
  int error;
  std::string target;  // the file the rule names ("." for the drive's root directory)
  std::string other;   // a file the same operation reaches without the rule firing
  // Carries out the operation on one file through the mount; returns its errno, 0 when it succeeded.
  std::function<int(const fs::path&)> attempt;
};

// The mode is used only when the flags contain O_CREAT. The result of the close is dropped, so a
// rule on close does not show here.
int open_with(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

// Opens the file (no rule aims at the open) and runs one step on the descriptor.
int on_open_file(const fs::path& path, int flags, const std::function<long(int)>& step) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  // -1 is no errno value, so a failed open matches neither 0 nor the expected error and cannot
  // pass for the step under test.
  if (fd < 0) return -1;
  // The errno is taken before the close, which could overwrite it.
  const int error = errno_of(step(fd));
  ::close(fd);
  return error;
}

// Any read that does not fail counts as success, including one that returns fewer bytes than the
// buffer holds or none at all.
int read_some(const fs::path& path) {
  char buffer[16];
  return on_open_file(path, O_RDONLY, [&](int fd) { return ::read(fd, buffer, sizeof buffer); });
}
// Opens without O_TRUNC and writes at offset 0, so the only change comes from the write: "old
// config" becomes "NEW config" if it goes through, and stays whole if it is refused.
int overwrite_start(const fs::path& path) {
  return on_open_file(path, O_WRONLY, [](int fd) { return ::pwrite(fd, "NEW", 3, 0); });
}
int fsync_file(const fs::path& path) {
  return on_open_file(path, O_RDWR, [](int fd) { return ::fsync(fd); });
}
// A directory cannot be opened for writing, so a read-only descriptor is used for the fsync.
int fsync_directory(const fs::path& path) {
  return on_open_file(path, O_RDONLY | O_DIRECTORY, [](int fd) { return ::fsync(fd); });
}
// Here the close is the step under test, so on_open_file, which ignores the result of its own
// close, will not do. Linux frees the descriptor even when close reports an error, so it must not
// be closed again.
int open_then_close(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd < 0 ? -1 : errno_of(::close(fd));
}

// The create cases use Op::open because a create reaches the rules as an open. With O_EXCL the
// other file must be a name that does not exist yet, hence "fresh.txt" in place of "other.txt".
const FailureCase kFailures[] = {
    {"open_EIO", Op::open, EIO, "CONFIG.TXT", "other.txt", [](auto p) { return open_with(p, O_RDONLY); }},
    {"open_ENODEV", Op::open, ENODEV, "CONFIG.TXT", "other.txt",
     [](auto p) { return open_with(p, O_WRONLY); }},
    {"create_ENOSPC", Op::open, ENOSPC, "CONFIG.TXT.tmp", "fresh.txt",
     [](auto p) { return open_with(p, O_WRONLY | O_CREAT | O_EXCL); }},
    {"create_EROFS", Op::open, EROFS, "CONFIG.TXT.tmp", "fresh.txt",
     [](auto p) { return open_with(p, O_WRONLY | O_CREAT | O_TRUNC); }},
    {"read_EIO", Op::read, EIO, "CONFIG.TXT", "other.txt", read_some},
    {"write_EIO", Op::write, EIO, "CONFIG.TXT", "other.txt", overwrite_start},
    {"write_ENOSPC", Op::write, ENOSPC, "CONFIG.TXT", "other.txt", overwrite_start},
    {"fsync_EIO", Op::fsync, EIO, "CONFIG.TXT", "other.txt", fsync_file},
    {"fsync_ENODEV", Op::fsync, ENODEV, "CONFIG.TXT", "other.txt", fsync_file},
    {"close_EIO", Op::close, EIO, "CONFIG.TXT", "other.txt", open_then_close},
    {"close_ENOSPC", Op::close, ENOSPC, "CONFIG.TXT", "other.txt", open_then_close},
    {"rename_EROFS", Op::rename, EROFS, "CONFIG.TXT.tmp", "other.txt",
     [](const fs::path& p) {
       // Renames the given file over CONFIG.TXT in the same folder. The rule names the source,
       // CONFIG.TXT.tmp, so renaming other.txt to the same destination must go through.
       return errno_of(::rename(p.c_str(), p.parent_path().append("CONFIG.TXT").c_str()));
     }},
    {"unlink_EIO", Op::unlink, EIO, "CONFIG.TXT.tmp", "other.txt",
     [](const fs::path& p) { return errno_of(::unlink(p.c_str())); }},
    {"fsyncdir_EIO", Op::fsyncdir, EIO, ".", "sub", fsync_directory},
    {"fsyncdir_ENOSPC", Op::fsyncdir, ENOSPC, ".", "sub", fsync_directory},
};

class FailingOperation : public FaultDriveTest,
                         public ::testing::WithParamInterface<std::tuple<FailureCase, Times>> {};

// The rule fires on its operation and its file only; a refused operation leaves the drive as it was; a
// rule for once fires once, a rule for always on every attempt.
TEST_P(FailingOperation, FailsTheChosenOperationOnTheChosenFileOnly) {
  const auto& [failure, times] = GetParam();
  put("CONFIG.TXT", "old config");
  put("CONFIG.TXT.tmp", "stale temp");
  put("other.txt", "other bytes");
  fs::create_directory(backing_ / "sub");
  // The create cases need the name to be free. A leftover file would make O_EXCL fail with EEXIST
  // once the rule stops firing, and the snapshot could not show whether a refused create had made
  // the file.
  if (failure.target == "CONFIG.TXT.tmp" && failure.op == Op::open) fs::remove(backing_ / "CONFIG.TXT.tmp");
  FaultDrive& drive = mount();
  const Rule rule = Rule::fail(failure.op, failure.target, failure.error);
  const int id = drive.add(times == Times::once ? rule.once() : rule);

  // Runs before the snapshot because its success may change the drive: the rename case moves
  // other.txt over CONFIG.TXT, and the unlink case removes it.
  EXPECT_EQ(failure.attempt(drive.on_drive(failure.other)), 0) << "the rule fired on another file";
  const auto before = snapshot(backing_);
  EXPECT_EQ(failure.attempt(drive.on_drive(failure.target)), failure.error);
  EXPECT_EQ(snapshot(backing_), before) << "the refused operation changed the drive";
  // After a rule for once, the second attempt must really succeed, which also shows that the
  // refused first one left the file in a usable state.
  EXPECT_EQ(failure.attempt(drive.on_drive(failure.target)), times == Times::once ? 0 : failure.error);
  EXPECT_EQ(drive.fired(id), times == Times::once ? 1u : 2u);
}

// Pairs each of the 15 failures with both values of Times, which makes 30 tests with names such as
// "open_EIO_once".
INSTANTIATE_TEST_SUITE_P(EachOperation, FailingOperation,
                         ::testing::Combine(::testing::ValuesIn(kFailures),
                                            ::testing::Values(Times::once, Times::always)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Times::once ? "_once" : "_always");
                         });

// The rule goes to the constructor instead of add, so there is no moment at which the drive is
// mounted without it. Two opens show that a plain rule keeps firing.
TEST_F(FaultDriveTest, RulesGivenAtMountHoldFromTheFirstOperation) {
  put("CONFIG.TXT", "old config");
  FaultDrive& drive = mount({Rule::fail(Op::open, "CONFIG.TXT", EROFS)});
  EXPECT_EQ(open_with(drive.on_drive("CONFIG.TXT"), O_RDONLY), EROFS);
  EXPECT_EQ(open_with(drive.on_drive("CONFIG.TXT"), O_RDONLY), EROFS);
}

// A drive that makes names as FAT does: a create, a mkdir or a rename to a name it refuses fails with
// EINVAL and leaves nothing behind; every other name, and a refused name already there, works as before.
TEST_F(FaultDriveTest, FatNamesRefusesToMakeTheNamesFatRefusesAndNothingElse) {
  // This name has to be put into the backing folder directly, since the drive would refuse to make
  // it through the mount.
  put("odd:name.txt", "made elsewhere");
  put("plain.txt", "plain");
  // One rule covers names made by a create or a mkdir, the other the new name given in a rename.
  FaultDrive& drive = mount({Rule::fat_names(Op::open), Rule::fat_names(Op::rename)});
  const auto before = snapshot(backing_);
  EXPECT_EQ(open_with(drive.on_drive("a:b.gpx.part"), O_WRONLY | O_CREAT | O_EXCL), EINVAL);
  EXPECT_EQ(open_with(drive.on_drive("tab\there.nmea"), O_WRONLY | O_CREAT), EINVAL);
  EXPECT_EQ(errno_of(::mkdir(drive.on_drive("why?").c_str(), 0755)), EINVAL);
  EXPECT_EQ(errno_of(::rename(drive.on_drive("plain.txt").c_str(), drive.on_drive("a|b.txt").c_str())),
            EINVAL);
  EXPECT_EQ(snapshot(backing_), before) << "a refused name was made after all";

  EXPECT_EQ(read_file(drive.on_drive("odd:name.txt")), "made elsewhere");
  // O_CREAT on a file that exists only opens it, so the rule must look at whether a name would be
  // made and not at the flag alone.
  EXPECT_EQ(open_with(drive.on_drive("odd:name.txt"), O_WRONLY | O_CREAT), 0) << "opening is not making";
  // Spaces, commas and letters outside ASCII are allowed in long FAT names, so they must not be
  // refused.
  EXPECT_EQ(open_with(drive.on_drive("Zürich, Grat.nmea"), O_WRONLY | O_CREAT | O_EXCL), 0);
  EXPECT_EQ(errno_of(::mkdir(drive.on_drive("DATA").c_str(), 0755)), 0);
  EXPECT_EQ(open_with(drive.on_drive("DATA/walk.gpx.part"), O_WRONLY | O_CREAT | O_EXCL), 0);
  EXPECT_EQ(errno_of(::rename(drive.on_drive("DATA/walk.gpx.part").c_str(),
                              drive.on_drive("DATA/walk.gpx").c_str())),
            0);
  EXPECT_EQ(open_with(drive.on_drive("DATA/x>y"), O_WRONLY | O_CREAT), EINVAL) << "in a folder too";
  EXPECT_TRUE(fs::exists(backing_ / "DATA" / "walk.gpx"));
  EXPECT_TRUE(fs::exists(backing_ / "Zürich, Grat.nmea"));
}

// --- Writes that stop midway --------------------------------------------------------------------------

struct MidwayCase {
  const char* name;
  Rule rule;
  bool retry_short;  // keep writing the rest after a short write, as a careful writer does
  int error;         // what the last write reported
  // The bytes the writer was told about, which can be fewer than those stored: a write that fails
  // at offset 4 reports none but leaves four.
  std::size_t written;
  std::string stored;
  std::uint64_t fired;
};

// The text is ten bytes, "0123456789". A failure from offset 4 stores "0123" and fails the whole
// call, so written stays 0. A short write stores the same bytes but returns 4. With the rest
// retried, a short-write rule for always fires again at offset 4 and returns 0, hence two firings.
// An offset of 10 lies just past the last byte, at 9, so that rule does not fire.
const MidwayCase kMidway[] = {
    {"EIO_after_four_bytes", Rule::fail(Op::write, "CONFIG.TXT.tmp", EIO).from_offset(4), true, EIO, 0,
     "0123", 1},
    {"ENOSPC_after_four_bytes", Rule::fail(Op::write, "CONFIG.TXT.tmp", ENOSPC).from_offset(4), true, ENOSPC,
     0, "0123", 1},
    {"short_write_reports_what_it_stored", Rule::short_write("CONFIG.TXT.tmp", 4), false, 0, 4, "0123", 1},
    {"short_write_once_then_the_rest_goes_through", Rule::short_write("CONFIG.TXT.tmp", 4).once(), true, 0,
     10, "0123456789", 1},
    {"short_write_always_then_nothing_more_is_stored", Rule::short_write("CONFIG.TXT.tmp", 4), true, 0, 4,
     "0123", 2},
    {"offset_past_the_write_leaves_it_alone", Rule::fail(Op::write, "CONFIG.TXT.tmp", EIO).from_offset(10),
     true, 0, 10, "0123456789", 0},
};

class WriteStoppingMidway : public FaultDriveTest, public ::testing::WithParamInterface<MidwayCase> {};

TEST_P(WriteStoppingMidway, StoresOnlyTheBytesBeforeTheOffset) {
  const MidwayCase& c = GetParam();
  FaultDrive& drive = mount();
  const int id = drive.add(c.rule);
  const std::string text = "0123456789";

  const int fd =
      ::open(drive.on_drive("CONFIG.TXT.tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::size_t written = 0;
  int error = 0;
  for (;;) {
    const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
    if (count < 0) error = errno;
    // A return of 0 ends the loop too, with error still 0. Without this, a short-write rule for
    // always would keep the loop running for good.
    if (count <= 0) break;
    written += static_cast<std::size_t>(count);
    if (!c.retry_short || written == text.size()) break;
  }
  ::close(fd);

  EXPECT_EQ(error, c.error);
  EXPECT_EQ(written, c.written);
  EXPECT_EQ(drive.read_backing("CONFIG.TXT.tmp"), c.stored);
  EXPECT_EQ(drive.fired(id), c.fired);
}

INSTANTIATE_TEST_SUITE_P(Writes, WriteStoppingMidway, ::testing::ValuesIn(kMidway),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Delays -------------------------------------------------------------------------------------------

TEST_F(FaultDriveTest, SlowOperationTakesAtLeastItsDelayThenSucceeds) {
  put("CONFIG.TXT", "old config");
  FaultDrive& drive = mount({Rule::slow(Op::fsync, "CONFIG.TXT", 300ms)});
  // Opened before the clock starts, so only the fsync is timed. There is no upper limit, which a
  // busy machine could exceed.
  const int fd = ::open(drive.on_drive("CONFIG.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(errno_of(::fsync(fd)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  ::close(fd);
}

// While one operation is held, the rest of the drive answers, as a real slow stick does; clearing the
// rules lets the held operation finish.
TEST_F(FaultDriveTest, HeldOperationHoldsOnlyItselfUntilTheRulesAreCleared) {
  put("CONFIG.TXT", "old config");
  FaultDrive& drive = mount({Rule::slow(Op::fsync, "CONFIG.TXT", 10min)});
  // Atomic because this thread reads it while the writer runs. fsync_error is a plain int, as it
  // is read only after the join.
  std::atomic<bool> finished = false;
  int fsync_error = -1;
  std::thread writer([&] {
    fsync_error = fsync_file(drive.on_drive("CONFIG.TXT"));
    finished = true;
  });
  // Waits for the daemon to count the fsync. Otherwise the checks below could pass merely because
  // the writer had not got that far.
  EXPECT_TRUE(eventually([&] { return drive.count(Op::fsync, "CONFIG.TXT") == 1; }));

  fixtures::write_file(drive.on_drive("other.txt"), "written meanwhile");
  EXPECT_EQ(read_file(drive.on_drive("CONFIG.TXT")), "old config");
  EXPECT_EQ(fsync_file(drive.on_drive("other.txt")), 0);
  EXPECT_EQ(drive.read_backing("other.txt"), "written meanwhile");
  EXPECT_FALSE(finished);

  // Must come before the join, which would otherwise wait out the ten-minute delay.
  drive.clear();
  writer.join();
  EXPECT_EQ(fsync_error, 0);
}

// --- Vanishing ----------------------------------------------------------------------------------------

class VanishingDrive : public FaultDriveTest, public ::testing::WithParamInterface<int> {};

TEST_P(VanishingDrive, FailsEveryLaterOperationAndLeavesTheEmptyMountPoint) {
  const int error = GetParam();
  put("CONFIG.TXT", "old config");
  FaultDrive& drive = mount();
  // Opened before the cable is pulled: the descriptor still leads to the detached drive, so the
  // calls below get the drive's error. A path lookup would find only the bare folder beneath.
  const int fd = ::open(drive.on_drive("CONFIG.TXT").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0) << std::strerror(errno);

  drive.vanish(error);
  EXPECT_FALSE(drive.mounted());
  // With the mount gone, the path shows the empty folder that SetUp made.
  EXPECT_TRUE(fs::is_empty(mount_point_));
  EXPECT_EQ(errno_of(::write(fd, "new", 3)), error);
  EXPECT_EQ(errno_of(::fsync(fd)), error);
  EXPECT_EQ(errno_of(::close(fd)), error);
  EXPECT_EQ(drive.read_backing("CONFIG.TXT"), "old config");
}

INSTANTIATE_TEST_SUITE_P(WithError, VanishingDrive, ::testing::Values(EIO, ENODEV),
                         [](const auto& info) { return std::string(errno_name(info.param)); });

TEST_F(FaultDriveTest, CablePulledMidWriteKeepsWhatWasStoredAndTakesTheMountAway) {
  FaultDrive& drive = mount();
  // Of "abcdef" the first three bytes are stored, then the drive vanishes and the whole write
  // fails with EIO, the error this rule gives when none is named.
  const int id = drive.add(Rule::vanish_on(Op::write, "CONFIG.TXT.tmp").from_offset(3));
  const int fd =
      ::open(drive.on_drive("CONFIG.TXT.tmp").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << std::strerror(errno);

  EXPECT_EQ(errno_of(::write(fd, "abcdef", 6)), EIO);
  // Checked without waiting, so the mount must be gone by the time the failed write returns.
  EXPECT_FALSE(drive.mounted());
  EXPECT_FALSE(fs::exists(drive.on_drive("CONFIG.TXT.tmp")));
  EXPECT_EQ(errno_of(::fsync(fd)), EIO);
  // The fsync fails because the drive has vanished, not through the rule, so the count stays at
  // one. The daemon still answers on its control socket after the mount is gone.
  EXPECT_EQ(drive.fired(id), 1u);
  ::close(fd);
  EXPECT_EQ(drive.read_backing("CONFIG.TXT.tmp"), "abc");
}

// The user plugs the drive back in: the first drive going away must not take the new one with it.
TEST_F(FaultDriveTest, VanishedDriveGoingAwayLeavesALaterDriveAtTheSamePlaceAlone) {
  put("CONFIG.TXT", "old config");
  // Held outside drive_, because mount() below would destroy a drive kept there and the two could
  // not exist side by side.
  auto first = std::make_unique<FaultDrive>(backing_, mount_point_);
  // A file still open keeps the first daemon serving the detached drive until it is stopped.
  const int left_open = ::open(first->on_drive("CONFIG.TXT").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(left_open, 0) << std::strerror(errno);
  first->vanish();

  FaultDrive& second = mount();
  EXPECT_TRUE(second.mounted());
  // Both drives use the same path, so mounted() has to tell them apart by the device number and
  // not by the path.
  EXPECT_FALSE(first->mounted());
  first.reset();
  EXPECT_TRUE(second.mounted());
  EXPECT_EQ(read_file(second.on_drive("CONFIG.TXT")), "old config");
  ::close(left_open);
}

// --- Leaving nothing behind ---------------------------------------------------------------------------

enum class Ending { plainly, with_a_file_left_open, after_vanishing, during_a_held_operation };

class DriveEnding : public FaultDriveTest, public ::testing::WithParamInterface<Ending> {};

TEST_P(DriveEnding, LeavesNoMountProcessSocketOrDescriptorBehind) {
  put("CONFIG.TXT", "old config");
  // Taken before the drive exists, so that descriptors of the drive's own, such as one for its
  // control socket, show up as leftovers in the comparison at the end.
  const auto descriptors_before = open_descriptors();
  pid_t daemon = -1;
  fs::path socket;
  int left_open = -1;
  std::thread held;
  {
    // A local object and not mount(), so that its destructor runs at the end of this block and the
    // checks below see what it left.
    FaultDrive drive(backing_, mount_point_);
    daemon = drive.daemon_pid();
    socket = drive.control_socket();
    EXPECT_TRUE(drive.mounted());
    switch (GetParam()) {
      case Ending::plainly:
        break;
      case Ending::with_a_file_left_open:
        left_open = ::open(drive.on_drive("CONFIG.TXT").c_str(), O_RDONLY | O_CLOEXEC);
        break;
      case Ending::after_vanishing:
        drive.vanish();
        break;
      case Ending::during_a_held_operation:
        drive.add(Rule::slow(Op::fsync, "CONFIG.TXT", 10min));
        // The path is captured by value because the thread outlives the drive, which goes away
        // while the fsync is still held.
        held = std::thread([path = drive.on_drive("CONFIG.TXT")] { fsync_file(path); });
        EXPECT_TRUE(eventually([&] { return drive.count(Op::fsync, "CONFIG.TXT") == 1; }));
        break;
    }
  }
  EXPECT_FALSE(faultfs_mounted_at(mount_point_));
  EXPECT_FALSE(has_child_processes());
  // Signal 0 delivers nothing and only asks whether the process exists. A zombie still exists, so
  // -1 means that the daemon was reaped as well as stopped.
  EXPECT_EQ(::kill(daemon, 0), -1);
  EXPECT_FALSE(fs::exists(socket.parent_path()));
  // The join can return only if ending the drive released the held fsync. It also has to precede
  // the descriptor comparison, as the thread keeps CONFIG.TXT open until then.
  if (held.joinable()) held.join();
  if (left_open >= 0) ::close(left_open);
  EXPECT_EQ(open_descriptors(), descriptors_before);
  EXPECT_EQ(snapshot(backing_), (std::map<std::string, std::string>{{"CONFIG.TXT", "old config"}}));
}

INSTANTIATE_TEST_SUITE_P(Endings, DriveEnding,
                         ::testing::Values(Ending::plainly, Ending::with_a_file_left_open,
                                           Ending::after_vanishing, Ending::during_a_held_operation),
                         [](const auto& info) {
                           switch (info.param) {
                             case Ending::plainly:
                               return "plainly";
                             case Ending::with_a_file_left_open:
                               return "with_a_file_left_open";
                             case Ending::after_vanishing:
                               return "after_vanishing";
                             case Ending::during_a_held_operation:
                               return "during_a_held_operation";
                           }
                           return "unknown";
                         });

// --- Bad input ----------------------------------------------------------------------------------------

TEST_F(FaultDriveTest, ControlSocketRefusesBadCommandsWithTheReasonAndKeepsServing) {
  FaultDrive& drive = mount();
  // send returns the daemon's reply line as it is, so a refusal can be compared as text and does
  // not throw.
  EXPECT_THAT(drive.send("rule op=open error=EWHAT path=a"), StartsWith("error: unknown error 'EWHAT'"));
  EXPECT_THAT(drive.send("launch"), StartsWith("error: unknown command 'launch'; expected ping, rule"));
  EXPECT_EQ(drive.send("fired id=99"), "error: there is no rule 99");
  EXPECT_EQ(drive.send("fired 1"), "error: fired takes id=<rule id>");
  EXPECT_EQ(drive.send("count op=chmod path=a"), "error: unknown operation 'chmod'");
  EXPECT_THAT(drive.send("vanish error=EWHAT"),
              StartsWith("error: vanish takes an optional error=<errno name>"));
  EXPECT_EQ(drive.send("ping"), "ok");
  // The refused vanish must not have taken the mount away: its error name is checked before
  // anything is done.
  EXPECT_TRUE(drive.mounted());
}

TEST_F(FaultDriveTest, DaemonThatCannotMountIsReportedWithItsReasonAndReaped) {
  struct Case {
    fs::path backing;
    fs::path mount_point;
    std::vector<Rule> rules;
    const char* reason;
  };
  const Case cases[] = {
      {scratch_->path() / "no-backing", mount_point_, {}, "cannot open the backing directory"},
      {backing_, scratch_->path() / "no-mount-point", {}, "cannot find the mount point"},
      {backing_, mount_point_, {Rule{}}, "--rule 'op=open times=always path=': the path is empty"},
  };
  for (const auto& c : cases) {
    try {
      // When the constructor throws, the destructor does not run, so the constructor itself has to
      // reap a daemon that failed to start.
      FaultDrive drive(c.backing, c.mount_point, c.rules);
      ADD_FAILURE() << "mounted without " << c.reason;
    } catch (const std::runtime_error& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.reason));
    }
    // Checked inside the loop, so a process left behind is found in the case that caused it.
    EXPECT_FALSE(has_child_processes());
    EXPECT_FALSE(faultfs_mounted_at(mount_point_));
  }
}

}  // namespace
}  // namespace veltrana::faultfs
