// The write of CONFIG.TXT on a drive that fails on command (tests/faultfs) and on a drive whose files are
// hostile (links, FIFOs, folders where the files should be). Each row runs the real write and checks the
// answer, what the drive holds afterwards, that nothing outside the drive changed, and that no descriptor
// or child process is left.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "common/fixtures.hpp"
#include "common/leak_check.hpp"
#include "faultfs/fault_drive.hpp"
#include "support/system_calls.hpp"
#include "volume/host_linux.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

namespace fs = std::filesystem;
using faultfs::eio;
using faultfs::enodev;
using faultfs::enospc;
using faultfs::erofs;
using faultfs::FaultDrive;
using faultfs::Op;
using faultfs::Rule;
using fixtures::ScratchDir;

const std::string old_text = "[LOG]\nRATE=1\n";
const std::string new_text = "[LOG]\nRATE=10\nGNSS=GPS+GLONASS\nSTART=MOTION\n";

const std::string not_plain_temp =
    "CONFIG.TXT.tmp on the drive is not a plain file and could not be removed: Directory not empty (os error "
    "39)";
const std::string not_plain_target =
    "CONFIG.TXT on the drive is not a plain file. Remove it from the drive, then write again.";
const std::string link_target =
    "CONFIG.TXT on the drive is a symbolic link. Remove it from the drive, then write again.";
const std::string hard_linked_target =
    "CONFIG.TXT on the drive has other names (hard links). Remove it from the drive, then write again.";
const std::string stale_temp_kept =
    "CONFIG.TXT.tmp on the drive could not be removed: Input/output error (os error 5)";
// A file of the drive's own that a write must never touch.
const std::string track_text = "<gpx><trk>47.3769,8.5417</trk></gpx>\n";
const std::string stale_temp_text = "left over by an earlier write that stopped\n";

// What a file on the drive must hold afterwards.
struct Holds {
  enum Kind { absent, old_bytes, new_bytes, old_or_new, exactly } kind;
  std::string bytes = {};  // for `exactly`
};
const Holds absent{Holds::absent};
const Holds old_bytes{Holds::old_bytes};
const Holds new_bytes{Holds::new_bytes};
const Holds old_or_new{Holds::old_or_new};
Holds exactly(std::string bytes) { return {Holds::exactly, std::move(bytes)}; }

// What the drive holds before the write beside the old CONFIG.TXT, named by what stands where.
enum class Layout {
  plain,
  no_config,
  temp_link_to_outside_file,
  temp_link_to_outside_folder,
  temp_fifo,
  temp_empty_folder,
  temp_full_folder,
  temp_plain_leftover,
  temp_hard_link_to_track,
  target_link_to_outside_file,
  target_link_to_outside_folder,
  target_fifo,
  target_folder,
  target_hard_link_to_track,
};

struct Row {
  std::string title;
  std::vector<Rule> rules;
  std::string answer;  // empty for success
  Holds config;
  Holds temp;
  Layout layout = Layout::plain;

  friend void PrintTo(const Row& row, std::ostream* out) { *out << row.title; }
};

class WriteUnderFaults : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    backing_ = scratch_->path() / "backing";
    mounts_ = scratch_->path() / "mounts";
    outside_ = scratch_->path() / "outside";
    fs::create_directories(backing_);
    fs::create_directories(mounts_ / "R-7350");
    fs::create_directories(outside_ / "folder");
    fixtures::write_file(outside_ / "file", "not the drive's");
    fs::create_directories(backing_ / "DATA");
    fixtures::write_file(backing_ / "DATA" / "track.gpx", track_text);
  }

  void prepare(Layout layout) {
    if (layout != Layout::no_config && layout != Layout::target_link_to_outside_file &&
        layout != Layout::target_link_to_outside_folder && layout != Layout::target_fifo &&
        layout != Layout::target_folder && layout != Layout::target_hard_link_to_track) {
      fixtures::write_file(backing_ / "CONFIG.TXT", old_text);
    }
    const fs::path temp = backing_ / "CONFIG.TXT.tmp";
    const fs::path target = backing_ / "CONFIG.TXT";
    const fs::path track = backing_ / "DATA" / "track.gpx";
    switch (layout) {
      case Layout::plain:
      case Layout::no_config:
        break;
      case Layout::temp_link_to_outside_file:
        fs::create_symlink(outside_ / "file", temp);
        break;
      case Layout::temp_link_to_outside_folder:
        fs::create_directory_symlink(outside_ / "folder", temp);
        break;
      case Layout::temp_fifo:
        ASSERT_EQ(::mkfifo(temp.c_str(), 0644), 0);
        break;
      case Layout::temp_empty_folder:
        fs::create_directory(temp);
        break;
      case Layout::temp_full_folder:
        fs::create_directory(temp);
        fixtures::write_file(temp / "inside", "x");
        break;
      case Layout::temp_plain_leftover:
        fixtures::write_file(temp, stale_temp_text);
        break;
      case Layout::temp_hard_link_to_track:
        fs::create_hard_link(track, temp);
        break;
      case Layout::target_link_to_outside_file:
        fs::create_symlink(outside_ / "file", target);
        break;
      case Layout::target_link_to_outside_folder:
        fs::create_directory_symlink(outside_ / "folder", target);
        break;
      case Layout::target_fifo:
        ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        break;
      case Layout::target_folder:
        fs::create_directory(target);
        break;
      case Layout::target_hard_link_to_track:
        fs::create_hard_link(track, target);
        break;
    }
  }

  static void expect_holds(const std::optional<std::string>& bytes, const Holds& holds, const char* what) {
    switch (holds.kind) {
      case Holds::absent:
        EXPECT_FALSE(bytes) << what << " should be absent, holds " << bytes.value_or("");
        break;
      case Holds::old_bytes:
        EXPECT_EQ(bytes, old_text) << what;
        break;
      case Holds::new_bytes:
        EXPECT_EQ(bytes, new_text) << what;
        break;
      case Holds::exactly:
        EXPECT_EQ(bytes, holds.bytes) << what;
        break;
      case Holds::old_or_new:
        EXPECT_TRUE(bytes == old_text || bytes == new_text)
            << what << " holds " << bytes.value_or("(nothing)");
        break;
    }
  }

  // A file in the backing folder as the drive stored it; a folder, link or FIFO reads as its kind.
  std::optional<std::string> stored(const char* name) const {
    const fs::path path = backing_ / name;
    const auto status = fs::symlink_status(path);
    if (!fs::exists(status)) return std::nullopt;
    if (fs::is_symlink(status)) return "<link>";
    if (fs::is_directory(status)) return "<folder>";
    if (!fs::is_regular_file(status)) return "<other>";
    return fixtures::read_file(path);
  }

  std::optional<ScratchDir> scratch_;
  fs::path backing_;
  fs::path mounts_;
  fs::path outside_;
};

// The process's descriptors and children once two readings 10 ms apart agree, within a second.
fixtures::ProcessResources settled_resources(pid_t ignored_child) {
  auto last = fixtures::process_resources(ignored_child);
  for (int i = 0; i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto now = fixtures::process_resources(ignored_child);
    if (now == last) return now;
    last = std::move(now);
  }
  return last;
}

TEST_P(WriteUnderFaults, AnswersTruthfullyAndLeavesTheOldOrTheNewFileWhole) {
  const Row& row = GetParam();
  prepare(row.layout);
  std::optional<FaultDrive> drive;
  drive.emplace(backing_, mounts_ / "R-7350", row.rules);
  const VolumeHost host = linux_host({mounts_});
  // The host asks the system bus for UDisks2; GIO makes its process-wide wakeups on that first use and
  // keeps them, so they are made here and not counted against the write. Where no bus answers, GLib
  // closes the attempt's socket on its own worker, which may come after the attempt's answer: the
  // count starts once the process's descriptors have settled.
  ASSERT_TRUE(find_device_volume("r7350", host));

  const auto before = settled_resources(drive->daemon_pid());
  const Status written = write_config_to_device("r7350", new_text, host);
  const auto after = fixtures::process_resources(drive->daemon_pid());

  EXPECT_EQ(written ? std::string() : written.error(), row.answer);
  EXPECT_EQ(after.descriptors, before.descriptors) << "a descriptor was left open";
  EXPECT_EQ(after.children, before.children) << "a child process was left";
  drive.reset();
  expect_holds(stored("CONFIG.TXT"), row.config, "CONFIG.TXT");
  expect_holds(stored("CONFIG.TXT.tmp"), row.temp, "CONFIG.TXT.tmp");
  EXPECT_EQ(fixtures::read_file(outside_ / "file"), "not the drive's");
  EXPECT_TRUE(fixtures::folder_entries(outside_ / "folder").empty());
  EXPECT_EQ(fixtures::read_file(backing_ / "DATA" / "track.gpx"), track_text) << "the track file changed";
}

const std::string temp = "CONFIG.TXT.tmp";
const std::string target = "CONFIG.TXT";
const Rule rename_refused = Rule::fail(Op::rename, target, EXDEV);

Rule write_fails_at(const std::string& path, std::uint64_t offset, int error) {
  return Rule::fail(Op::write, path, error).from_offset(offset);
}

// The four errors a drive gives, at one step.
std::vector<Row> each_error(const std::string& step, Op op, const std::string& path, Holds config,
                            Holds temp_holds, std::vector<Rule> before = {}) {
  std::vector<Row> rows;
  for (const auto& [error, answer] : std::vector<std::pair<int, std::string>>{
           {EIO, eio}, {ENOSPC, enospc}, {EROFS, erofs}, {ENODEV, enodev}}) {
    std::vector<Rule> rules = before;
    rules.push_back(Rule::fail(op, path, error));
    rows.push_back({step + "_" + std::string(faultfs::errno_name(error)), rules, answer, config, temp_holds});
  }
  return rows;
}

std::vector<Row> fault_table() {
  std::vector<Row> rows = {
      {"NoFault", {}, "", new_bytes, absent},
      {"NoFaultNoOldFile", {}, "", new_bytes, absent, Layout::no_config},
      {"SlowFlush", {Rule::slow(Op::fsync, temp, std::chrono::milliseconds(300))}, "", new_bytes, absent},
      // A failure after the temp was made takes the temp away again; CONFIG.TXT is untouched.
      {"TempWriteFailsMidway", {write_fails_at(temp, 7, EIO)}, eio, old_bytes, absent},
      {"TempWriteShortOnceIsResumed", {Rule::short_write(temp, 7).once()}, "", new_bytes, absent},
      // A drive that takes no byte at all is full; the write does not spin. A full drive still makes the
      // empty temp (a tmpfs filled to the last byte does), and that temp goes again.
      {"TempWriteTakesNothing", {Rule::short_write(temp, 0)}, enospc, old_bytes, absent},
      {"TempWriteTakesNothingMidway", {Rule::short_write(temp, 9)}, enospc, old_bytes, absent},
      // The answer is the write's failure; a temp that cannot be removed goes with the next write.
      {"TempWriteFailsAndTheTempCannotBeRemoved",
       {Rule::fail(Op::write, temp, ENOSPC), Rule::fail(Op::unlink, temp, EIO)},
       enospc,
       old_bytes,
       exactly("")},
      {"TempCloseFails", {Rule::fail(Op::close, temp, EIO)}, eio, old_bytes, absent},
      // A flush that failed is never made again: after a failed write-back Linux marks the pages clean, so
      // a second flush succeeds with the data lost. A signal's interruption is only made again.
      {"TempFlushFailsOnce", {Rule::fail(Op::fsync, temp, EIO).once()}, eio, old_bytes, absent},
      {"TempFlushInterruptedOnce", {Rule::fail(Op::fsync, temp, EINTR).once()}, "", new_bytes, absent},
      {"DirectoryFlushFailsOnce", {Rule::fail(Op::fsyncdir, ".", EIO).once()}, eio, new_bytes, absent},
      {"DirectoryFlushInterruptedOnce", {Rule::fail(Op::fsyncdir, ".", EINTR).once()}, "", new_bytes, absent},
      {"DirectoryFlushAfterFallbackFailsOnce",
       {rename_refused, Rule::fail(Op::fsyncdir, ".", EIO).once()},
       eio,
       new_bytes,
       absent},
      // A refused rename falls back to writing CONFIG.TXT in place, then removes the temp.
      {"RenameRefused", {rename_refused}, "", new_bytes, absent},
      {"RenameRefusedNoOldFile", {rename_refused}, "", new_bytes, absent, Layout::no_config},
      // A failed in-place write puts the old bytes back, so CONFIG.TXT is never a mix of both, and the
      // temp goes.
      {"FallbackWriteFailsMidwayOnce",
       {rename_refused, write_fails_at(target, 7, EIO).once()},
       eio,
       old_bytes,
       absent},
      {"FallbackWriteFailsMidwayAlways",
       {rename_refused, write_fails_at(target, 7, EIO)},
       eio,
       old_bytes,
       absent},
      {"FallbackWriteFailsPastTheOldEnd",
       {rename_refused, write_fails_at(target, 20, ENOSPC)},
       enospc,
       old_bytes,
       absent},
      {"FallbackWriteTakesNothing",
       {rename_refused, Rule::short_write(target, 0)},
       enospc,
       old_bytes,
       absent},
      {"FallbackWriteFailsNoOldFile",
       {rename_refused, write_fails_at(target, 7, EIO)},
       eio,
       absent,
       absent,
       Layout::no_config},
      {"FallbackFlushFailsOnce",
       {rename_refused, Rule::fail(Op::fsync, target, EIO).once()},
       eio,
       old_bytes,
       absent},
      {"FallbackCloseFails", {rename_refused, Rule::fail(Op::close, target, EIO)}, eio, new_bytes, absent},
      // The temp is a spare copy once CONFIG.TXT holds the text: failing to remove it fails nothing.
      {"TempRemovalFails", {rename_refused, Rule::fail(Op::unlink, temp, EIO)}, "", new_bytes, new_bytes},
      // After the rename only the directory's flush says the new name reached the medium: a failed flush
      // is reported, so the user writes again rather than unplugging a drive that may not hold the file.
      // The drive's folder is opened once, first, and every file reached through it.
      {"DriveFolderOpenFails", {Rule::fail(Op::open, ".", EIO)}, eio, old_bytes, absent},
      {"DirectoryFlushAfterFallbackFails",
       {rename_refused, Rule::fail(Op::fsyncdir, ".", EIO)},
       eio,
       new_bytes,
       absent},
      // The cable pulled at each step: the answer is the failure, the drive holds one whole file. A temp
      // left on a drive that went is removed by the next write.
      {"VanishOnTempOpen", {Rule::vanish_on(Op::open, temp)}, eio, old_bytes, absent},
      {"VanishOnTempWrite", {Rule::vanish_on(Op::write, temp)}, eio, old_bytes, exactly("")},
      {"VanishOnTempFlush", {Rule::vanish_on(Op::fsync, temp)}, eio, old_bytes, new_bytes},
      {"VanishOnRename", {Rule::vanish_on(Op::rename, target)}, eio, old_bytes, new_bytes},
      {"VanishOnFallbackFlush",
       {rename_refused, Rule::vanish_on(Op::fsync, target)},
       eio,
       old_or_new,
       new_bytes},
      {"VanishOnDirectoryFlush", {Rule::vanish_on(Op::fsyncdir, ".")}, eio, new_bytes, absent},
      // Hostile drives: nothing is followed, nothing outside the drive changes.
      {"TempLinksToAFileOutside", {}, "", new_bytes, absent, Layout::temp_link_to_outside_file},
      {"TempLinksToAFolderOutside", {}, "", new_bytes, absent, Layout::temp_link_to_outside_folder},
      {"TempIsAFifo", {}, "", new_bytes, absent, Layout::temp_fifo},
      {"TempIsAnEmptyFolder", {}, "", new_bytes, absent, Layout::temp_empty_folder},
      {"TempIsAFolderWithFiles",
       {},
       not_plain_temp,
       old_bytes,
       exactly("<folder>"),
       Layout::temp_full_folder},
      {"TargetLinksToAFileOutside", {}, "", new_bytes, absent, Layout::target_link_to_outside_file},
      {"TargetLinksToAFolderOutside", {}, "", new_bytes, absent, Layout::target_link_to_outside_folder},
      {"TargetIsAFifo", {}, "", new_bytes, absent, Layout::target_fifo},
      // A stale temp is removed (the name, never what else it names) and a new file is made: writing
      // into a leftover that is another name of a track would overwrite the track.
      {"TempIsAPlainLeftover", {}, "", new_bytes, absent, Layout::temp_plain_leftover},
      {"TempIsAHardLinkToATrack", {}, "", new_bytes, absent, Layout::temp_hard_link_to_track},
      {"PlainLeftoverTempCannotBeRemoved",
       {Rule::fail(Op::unlink, temp, EIO)},
       stale_temp_kept,
       old_bytes,
       exactly(stale_temp_text),
       Layout::temp_plain_leftover},
      // A rename replaces only the name CONFIG.TXT; the track keeps its bytes.
      {"TargetIsAHardLinkToATrack", {}, "", new_bytes, absent, Layout::target_hard_link_to_track},
      {"TargetIsAFolder", {}, not_plain_target, exactly("<folder>"), absent, Layout::target_folder},
      {"FallbackTargetLinksToAFileOutside",
       {rename_refused},
       link_target,
       exactly("<link>"),
       absent,
       Layout::target_link_to_outside_file},
      {"FallbackTargetLinksToAFolderOutside",
       {rename_refused},
       link_target,
       exactly("<link>"),
       absent,
       Layout::target_link_to_outside_folder},
      {"FallbackTargetIsAHardLinkToATrack",
       {rename_refused},
       hard_linked_target,
       exactly(track_text),
       absent,
       Layout::target_hard_link_to_track},
      {"FallbackTargetIsAFifo",
       {rename_refused},
       not_plain_target,
       exactly("<other>"),
       absent,
       Layout::target_fifo},
  };
  for (auto& more : {each_error("TempOpenFails", Op::open, temp, old_bytes, absent),
                     each_error("TempWriteFails", Op::write, temp, old_bytes, absent),
                     each_error("TempFlushFails", Op::fsync, temp, old_bytes, absent),
                     each_error("FallbackFlushFails", Op::fsync, target, old_bytes, absent, {rename_refused}),
                     each_error("DirectoryFlushFails", Op::fsyncdir, ".", new_bytes, absent)}) {
    rows.insert(rows.end(), more.begin(), more.end());
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Volume, WriteUnderFaults, ::testing::ValuesIn(fault_table()),
                         [](const auto& info) { return info.param.title; });

// Two writers of one logger at once (the window and the command line, or two command lines), each with
// its own descriptors as two processes have. The first is held in the flush of its temp while the second
// starts; without turns the second takes the first's temp away and makes its own, the first renames that
// one over CONFIG.TXT and says "written", and the second then fails. On a tmpfs logger and on the fault
// drive (which holds the first flush in its slow mode too), the drive must end with one whole text, and
// a writer that said "written" has its text there or was followed by the other.
struct LoggerDrive {
  std::string title;
  bool fault_drive;

  friend void PrintTo(const LoggerDrive& drive, std::ostream* out) { *out << drive.title; }
};

class TwoWritersOfOneLogger : public ::testing::TestWithParam<LoggerDrive> {
 protected:
  void SetUp() override {
    if (GetParam().fault_drive) {
      if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    } else if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "A tmpfs logger needs a private mount namespace, not available here: " << *problem;
    }
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    backing_ = scratch_->path() / "backing";
    mounts_ = scratch_->path() / "mounts";
    fs::create_directories(backing_);
    fs::create_directories(mounts_ / "R-7350");
  }

  std::optional<ScratchDir> scratch_;
  fs::path backing_;
  fs::path mounts_;
};

// The two writers' flushes of their temps, in the order they come: the first waits (a bounded time, so
// that a writer that has to wait for its turn is not waited for) until the second is in its flush; the
// second waits until the first has answered, then fails or goes on.
class HeldFlushes {
 public:
  explicit HeldFlushes(bool second_fails) : second_fails_(second_fails) {}

  Status flush(int fd) {
    std::unique_lock lock(mutex_);
    if (++flushes_ == 1) {
      changed_.notify_all();
      changed_.wait_for(lock, std::chrono::milliseconds(500), [this] { return second_in_flush_; });
    } else {
      second_in_flush_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return first_answered_; });
      if (second_fails_) return fail(eio);
    }
    lock.unlock();
    return flush_file(fd);
  }

  void wait_for_the_first() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return flushes_ > 0; });
  }

  void first_answered() {
    const std::lock_guard lock(mutex_);
    first_answered_ = true;
    changed_.notify_all();
  }

 private:
  const bool second_fails_;
  std::mutex mutex_;
  std::condition_variable changed_;
  int flushes_ = 0;
  bool second_in_flush_ = false;
  bool first_answered_ = false;
};

TEST_P(TwoWritersOfOneLogger, TakeTurnsSoTheDriveHoldsOneWholeTextAndNoSuccessIsFalse) {
  using namespace std::chrono_literals;
  const fs::path logger = mounts_ / "R-7350";
  std::optional<FaultDrive> fault_drive;
  if (GetParam().fault_drive) {
    fault_drive.emplace(backing_, logger);
  } else {
    scratch_->mount_tmpfs(logger);
  }
  const std::string path = logger.string();
  const std::string first_text = "[LOG]\nRATE=5\n";
  const std::string second_text = "[LOG]\nRATE=20\nGNSS=GPS\n";

  constexpr int times = 3;
  for (const bool second_fails : {true, false}) {
    for (int time = 0; time < times; ++time) {
      SCOPED_TRACE(std::string(second_fails ? "the second fails" : "both go on") + " #" +
                   std::to_string(time));
      fixtures::write_file(logger / "CONFIG.TXT", old_text);
      if (fault_drive) {
        fault_drive->clear();
        fault_drive->add(Rule::slow(Op::fsync, "*", 200ms).once());
      }
      HeldFlushes flushes(second_fails);
      // Only the mount roots are asked, so the two threads share nothing but the drive.
      Host shape = linux_host({mounts_});
      shape.list_drives = scan_mount_roots;
      shape.full_flush = [&flushes](int fd) { return flushes.flush(fd); };
      const VolumeHost host = shape;

      std::optional<Status> first;
      std::optional<Status> second;
      std::thread first_writer([&] {
        first = write_config_to_drive("r7350", path, first_text, host);
        flushes.first_answered();
      });
      flushes.wait_for_the_first();
      std::thread second_writer([&] { second = write_config_to_drive("r7350", path, second_text, host); });
      first_writer.join();
      second_writer.join();

      const auto config = fixtures::read_file(logger / "CONFIG.TXT");
      EXPECT_TRUE(*first) << first->error();
      if (*first && *second) {
        EXPECT_TRUE(config == first_text || config == second_text) << config;
      } else if (*first) {
        EXPECT_EQ(config, first_text);
      } else if (*second) {
        EXPECT_EQ(config, second_text);
      } else {
        EXPECT_EQ(config, old_text);
      }
      EXPECT_FALSE(fixtures::exists(logger / "CONFIG.TXT.tmp"));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Volume, TwoWritersOfOneLogger,
                         ::testing::Values(LoggerDrive{"OnTmpfs", false},
                                           LoggerDrive{"OnTheFaultDrive", true}),
                         [](const auto& info) { return info.param.title; });

}  // namespace
}  // namespace veltrana::volume
