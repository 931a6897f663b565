// The profile store's save on a profile folder that fails on command (tests/faultfs), and the store's
// reading and deleting where the folder holds links. Each row checks the answer, the profile's files
// afterwards, that no temporary file is left, and that no descriptor or child process is left.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "common/leak_check.hpp"
#include "faultfs/fault_drive.hpp"
#include "profiles/profile_store.hpp"

namespace veltrana::profiles {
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
const std::string new_text = "[LOG]\nRATE=10\nGNSS=GPS+GLONASS\n";
const std::string old_meta = R"({"displayName":"Old trip"})";
const std::string new_meta = R"({"displayName":"New trip"})";

// The hidden temporary file the store writes first; its name carries this process's id.
std::string temporary() { return ".save-" + std::to_string(::getpid()) + "-1.tmp"; }

// The rules of a row, with "temporary" standing for the temporary file's name.
std::vector<Rule> on_temporary(const std::vector<Rule>& given) {
  std::vector<Rule> rules;
  for (Rule rule : given) {
    if (rule.path == "temporary") rule.path = temporary();
    rules.push_back(rule);
  }
  return rules;
}

struct Row {
  std::string title;
  std::vector<Rule> rules;
  std::string answer;  // empty for success
  bool text_replaced;  // trip.txt holds the new text (else the old)
  bool meta_replaced;  // trip.meta.json holds the new name (else the old)
  bool temporary_left = false;

  friend void PrintTo(const Row& row, std::ostream* out) { *out << row.title; }
};

class ProfileFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    home_.emplace();
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    backing_ = scratch_->path() / "backing";
    outside_ = scratch_->path() / "outside";
    fs::create_directories(backing_);
    fs::create_directories(outside_);
    fs::create_directories(home_->folder());
    fixtures::write_file(backing_ / "trip.txt", old_text);
    fixtures::write_file(backing_ / "trip.meta.json", old_meta);
  }

  std::optional<std::string> stored(const std::string& name) const {
    const fs::path path = backing_ / name;
    if (!fs::exists(fs::symlink_status(path))) return std::nullopt;
    if (fs::is_symlink(fs::symlink_status(path))) return "<link>";
    return fixtures::read_file(path);
  }

  std::optional<fixtures::TempHome> home_;
  std::optional<ScratchDir> scratch_;
  fs::path backing_;
  fs::path outside_;
};

class SaveUnderFaults : public ProfileFolderTest, public ::testing::WithParamInterface<Row> {};

TEST_P(SaveUnderFaults, AnswersTruthfullyAndKeepsEachFileWhole) {
  const Row& row = GetParam();
  std::optional<FaultDrive> drive;
  drive.emplace(backing_, home_->folder(), on_temporary(row.rules));

  const auto before = fixtures::process_resources(drive->daemon_pid());
  const auto saved = save_profile("r7350", "New trip", new_text, "trip");
  const auto after = fixtures::process_resources(drive->daemon_pid());

  EXPECT_EQ(saved ? std::string() : saved.error(), row.answer);
  EXPECT_EQ(after, before) << "a descriptor or a child process was left";
  if (saved) {
    const auto loaded = load_profile("r7350", "trip");
    EXPECT_EQ(loaded ? loaded.value() : loaded.error(), new_text);
  }
  drive.reset();
  EXPECT_EQ(stored("trip.txt"), row.text_replaced ? new_text : old_text);
  EXPECT_EQ(stored("trip.meta.json"), row.meta_replaced ? new_meta : old_meta);
  EXPECT_EQ(stored(temporary()).has_value(), row.temporary_left);
}

std::vector<Row> save_table() {
  std::vector<Row> rows = {
      {"NoFault", {}, "", true, true},
      {"WriteFailsMidway", {Rule::fail(Op::write, "temporary", EIO).from_offset(5)}, eio, false, false},
      {"WriteTakesNothing", {Rule::short_write("temporary", 0)}, enospc, false, false},
      {"WriteShortOnceIsResumed", {Rule::short_write("temporary", 5).once()}, "", true, true},
      {"CloseFails", {Rule::fail(Op::close, "temporary", EIO)}, eio, false, false},
      {"TextRenameFails", {Rule::fail(Op::rename, "trip.txt", EIO)}, eio, false, false},
      // The text is the profile's already; the name stays as it was.
      {"MetaRenameFails", {Rule::fail(Op::rename, "trip.meta.json", EIO)}, eio, true, false},
      {"FolderFlushFails", {Rule::fail(Op::fsyncdir, ".", EIO).once()}, eio, true, false},
      // A signal that cuts a flush short is no failure: the flush is made again.
      {"FlushInterruptedOnce", {Rule::fail(Op::fsync, "temporary", EINTR).once()}, "", true, true},
      {"FolderFlushInterruptedOnce", {Rule::fail(Op::fsyncdir, ".", EINTR).once()}, "", true, true},
      // close(2) answers EINTR with the descriptor closed and the data with the drive: both files are saved.
      {"CloseInterrupted", {Rule::fail(Op::close, "temporary", EINTR)}, "", true, true},
      // Only the removal of a failed temporary fails: the answer is the first failure.
      {"TemporaryRemovalFails",
       {Rule::fail(Op::fsync, "temporary", EIO), Rule::fail(Op::unlink, "temporary", EIO)},
       eio,
       false,
       false,
       true},
      {"VanishOnWrite", {Rule::vanish_on(Op::write, "temporary")}, eio, false, false, true},
      {"VanishOnRename", {Rule::vanish_on(Op::rename, "trip.txt")}, eio, false, false, true},
  };
  for (const auto& [error, answer] : std::vector<std::pair<int, std::string>>{
           {EIO, eio}, {ENOSPC, enospc}, {EROFS, erofs}, {ENODEV, enodev}}) {
    const std::string name(faultfs::errno_name(error));
    rows.push_back({"OpenFails_" + name, {Rule::fail(Op::open, "temporary", error)}, answer, false, false});
    rows.push_back({"WriteFails_" + name, {Rule::fail(Op::write, "temporary", error)}, answer, false, false});
    rows.push_back({"FlushFails_" + name, {Rule::fail(Op::fsync, "temporary", error)}, answer, false, false});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Profiles, SaveUnderFaults, ::testing::ValuesIn(save_table()),
                         [](const auto& info) { return info.param.title; });

// A file the user chose to save over, on a drive that fails on command: a failure before the rename
// leaves the old file whole and no temporary file; the answer is the drive's.
struct WriteRow {
  std::string title;
  std::vector<Rule> rules;
  std::string answer;  // empty for success
  bool replaced;       // the file holds the new text (else the old)

  friend void PrintTo(const WriteRow& row, std::ostream* out) { *out << row.title; }
};

class WriteTextFileUnderFaults : public ProfileFolderTest, public ::testing::WithParamInterface<WriteRow> {};

TEST_P(WriteTextFileUnderFaults, KeepsTheOldFileWholeUnlessTheNewOneIsInPlace) {
  const WriteRow& row = GetParam();
  std::optional<FaultDrive> drive;
  drive.emplace(backing_, home_->folder(), on_temporary(row.rules));

  const auto before = fixtures::process_resources(drive->daemon_pid());
  const Status written = write_text_file(drive->on_drive("trip.txt").string(), new_text);
  const auto after = fixtures::process_resources(drive->daemon_pid());

  EXPECT_EQ(written ? std::string() : written.error(), row.answer);
  EXPECT_EQ(after, before) << "a descriptor or a child process was left";
  drive.reset();
  EXPECT_EQ(stored("trip.txt"), row.replaced ? new_text : old_text);
  EXPECT_FALSE(stored(temporary()).has_value());
}

std::vector<WriteRow> write_table() {
  std::vector<WriteRow> rows = {
      {"NoFault", {}, "", true},
      {"WriteFailsMidway", {Rule::fail(Op::write, "temporary", EIO).from_offset(5)}, eio, false},
      {"WriteTakesNothing", {Rule::short_write("temporary", 0)}, enospc, false},
      {"WriteShortOnceIsResumed", {Rule::short_write("temporary", 5).once()}, "", true},
      {"FlushInterruptedOnce", {Rule::fail(Op::fsync, "temporary", EINTR).once()}, "", true},
      {"CloseFails", {Rule::fail(Op::close, "temporary", EIO)}, eio, false},
      {"RenameFails", {Rule::fail(Op::rename, "trip.txt", EIO)}, eio, false},
      // The new file is in place, but the rename may not survive a crash: the user is told.
      {"FolderFlushFails", {Rule::fail(Op::fsyncdir, ".", EIO).once()}, eio, true},
  };
  for (const auto& [error, answer] : std::vector<std::pair<int, std::string>>{
           {EIO, eio}, {ENOSPC, enospc}, {EROFS, erofs}, {ENODEV, enodev}}) {
    const std::string name(faultfs::errno_name(error));
    rows.push_back({"OpenFails_" + name, {Rule::fail(Op::open, "temporary", error)}, answer, false});
    rows.push_back({"FlushFails_" + name, {Rule::fail(Op::fsync, "temporary", error)}, answer, false});
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(TextFiles, WriteTextFileUnderFaults, ::testing::ValuesIn(write_table()),
                         [](const auto& info) { return info.param.title; });

// Links in the profile folder point anywhere: a save replaces the link, a load and a listing refuse to
// read through it, a delete removes the link alone.
TEST_F(ProfileFolderTest, LinksInTheFolderAreNeverFollowed) {
  fixtures::write_file(outside_ / "secret.txt", "not a profile");
  fs::remove(backing_ / "trip.txt");
  fs::remove(backing_ / "trip.meta.json");
  fs::create_symlink(outside_ / "secret.txt", backing_ / "linked.txt");
  fs::create_symlink(outside_ / "secret.txt", backing_ / "linked.meta.json");
  fs::create_symlink("/dev/zero", backing_ / "zero.txt");
  fs::create_symlink("/dev/zero", backing_ / "zero.meta.json");
  ASSERT_EQ(::mkfifo((backing_ / "fifo.txt").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((backing_ / "fifo.meta.json").c_str(), 0644), 0);
  FaultDrive drive(backing_, home_->folder());

  const auto listed = list_profiles("r7350");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& info : listed.value()) names.push_back(info.display_name);
  // A meta file that is a link or a FIFO is not read: the id stands in for the name.
  EXPECT_EQ(names, (std::vector<std::string>{"fifo", "linked", "zero"}));

  for (const std::string id : {"linked", "zero"}) {
    const auto loaded = load_profile("r7350", id);
    ASSERT_FALSE(loaded) << id;
    EXPECT_EQ(loaded.error(), home_->folder() + "/" + id +
                                  ".txt is a symbolic link; the profile folder holds plain files only.");
  }
  const auto fifo = load_profile("r7350", "fifo");
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error(), home_->folder() + "/fifo.txt is not a plain file.");

  ASSERT_TRUE(save_profile("r7350", "Saved", new_text, "linked"));
  EXPECT_EQ(stored("linked.txt"), new_text);
  EXPECT_EQ(stored("linked.meta.json"), R"({"displayName":"Saved"})");
  ASSERT_TRUE(delete_profile("r7350", "zero"));
  EXPECT_FALSE(stored("zero.txt"));
  EXPECT_FALSE(stored("zero.meta.json"));
  EXPECT_EQ(fixtures::read_file(outside_ / "secret.txt"), "not a profile");
}

// The size is taken from the open file, so a file over the bound costs no read at all: not the text of a
// profile, not a meta file over 64 KiB, not a file the user picked.
TEST_F(ProfileFolderTest, FilesOverTheirBoundAreRefusedWithoutAReadReachingTheDrive) {
  const std::string big(2 * 1048576, 'x');
  fixtures::write_file(backing_ / "huge.txt", big);
  fixtures::write_file(backing_ / "trip.meta.json", R"({"displayName":"Big"})" + std::string(65536, ' '));
  FaultDrive drive(backing_, home_->folder());

  const auto loaded = load_profile("r7350", "huge");
  EXPECT_EQ(loaded ? "loaded" : loaded.error(),
            "huge.txt is too large to be a configuration file (2.0 MiB).");
  const auto read = read_text_file(drive.on_drive("huge.txt").string());
  EXPECT_EQ(read ? "read" : read.error(), "huge.txt is too large to be a configuration file (2.0 MiB).");
  EXPECT_EQ(drive.count(Op::read, "huge.txt"), 0u);

  const auto listed = list_profiles("r7350");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> names;
  for (const auto& info : listed.value()) names.push_back(info.display_name);
  EXPECT_EQ(names, (std::vector<std::string>{"huge", "trip"}));
  EXPECT_EQ(drive.count(Op::read, "trip.meta.json"), 0u);
}

}  // namespace
}  // namespace veltrana::profiles
