// A write cut off by the end of its program: the logger is a FUSE drive that holds the write's flush, the
// program that writes is a child process killed there, and the next start learns of it once. A write
// that fails on a read-only tmpfs logger keeps a receipt that says so.

#include "recorded_write/recorded_write.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "logger_tags/logger_tags.hpp"
#include "volume/host_linux.hpp"
#include "volume/volume_host.hpp"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using faultfs::FaultDrive;
using faultfs::Op;
using faultfs::Rule;

const std::string old_text = "[LOG]\nRATE=1\n";
const std::string new_text = "[LOG]\nRATE=10\n";
const receipts::ProfileReference alpine{"p-alpine", "Alpine patrol", false};

class CutOffWrite : public testing::Test {
 protected:
  void SetUp() override {
    if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
    home_.emplace();
    scratch_.emplace(fixtures::ScratchDir::Kind::tmpfs);
    const fs::path backing = scratch_->path() / "backing";
    const fs::path mounts = scratch_->path() / "mounts";
    fs::create_directories(backing);
    fs::create_directories(mounts / "R-7350");
    fixtures::write_file(backing / "CONFIG.TXT", old_text);
    drive_.emplace(backing, mounts / "R-7350");
    volume::Host host = volume::linux_host({mounts});
    host.list_drives = volume::scan_mount_roots;
    host_.emplace(std::move(host));
  }

  void TearDown() override {
    // The drive answers before the child is waited for: a held call ends only then.
    if (child_ > 0) ::kill(child_, SIGKILL);
    if (drive_) drive_->clear();
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }

  fs::path marker_folder() const {
    return fs::path(home_->path()) / "Library" / "Application Support" / "VeltranaConfig" / "writes" /
           "unfinished";
  }

  std::optional<fixtures::TempHome> home_;
  std::optional<fixtures::ScratchDir> scratch_;
  std::optional<FaultDrive> drive_;
  std::optional<volume::VolumeHost> host_;
  pid_t child_ = -1;
};

TEST_F(CutOffWrite, AKilledWriteIsReportedOnceAndAWriteUnderWayIsNot) {
  const int flush = drive_->add(Rule::slow(Op::fsync, "CONFIG.TXT.tmp", std::chrono::minutes(10)));
  const std::string path = drive_->mount_point().string();
  child_ = ::fork();
  ASSERT_GE(child_, 0);
  if (child_ == 0) {
    (void)recorded_write::write_config_to_drive("r7350", path, new_text, alpine, *host_);
    ::_exit(0);
  }
  ASSERT_TRUE(drive_->wait_fired(flush)) << "the write never reached its flush";

  auto live = recorded_write::take_cut_off_writes("r7350");
  ASSERT_TRUE(live) << live.error();
  EXPECT_TRUE(live->empty()) << "a write still under way was taken for cut off";

  ASSERT_EQ(::kill(child_, SIGKILL), 0);
  // The flush, once the drive has it, ends only when the drive answers; the kill takes the program as
  // the call returns, before the rename.
  drive_->clear();
  int status = 0;
  ASSERT_EQ(::waitpid(child_, &status, 0), child_);
  child_ = -1;
  ASSERT_TRUE(WIFSIGNALED(status));

  auto cut_off = recorded_write::take_cut_off_writes("r7350");
  ASSERT_TRUE(cut_off) << cut_off.error();
  EXPECT_EQ(recorded_write::to_json(cut_off.value()).dump(),
            R"([{"mountPoint":")" + path +
                R"(","profile":{"id":"p-alpine","displayName":"Alpine patrol","builtIn":false}}])");
  // Told once: the marker went with the report.
  auto again = recorded_write::take_cut_off_writes("r7350");
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->empty());
  EXPECT_TRUE(fixtures::folder_entries(marker_folder()).empty());

  EXPECT_EQ(drive_->read_backing("CONFIG.TXT"), old_text);
  auto receipts = receipts::list_write_receipts("r7350", {});
  ASSERT_TRUE(receipts) << receipts.error();
  EXPECT_TRUE(receipts->records.empty());
}

// What a marker folder can hold besides whole markers: a marker still being put in place when its
// program ended (its write never began on the drive: dropped without a word), one that cannot be read
// (still a write cut off, of an unknown logger), and another device's (left for that device).
TEST_F(CutOffWrite, HalfMadeUnreadableAndOtherDevicesMarkers) {
  fs::create_directories(marker_folder());
  fixtures::write_file(marker_folder() / ".1-00.json.tmp", "{\"deviceId\":\"r7350\"");
  fixtures::write_file(marker_folder() / "2-01.json", "{\"deviceId\":\"r7350\",\"mountPoi");
  fixtures::write_file(marker_folder() / "3-02.json",
                       R"({"deviceId":"r9000","mountPoint":"/media/R-9000","profile":null})");
  auto cut_off = recorded_write::take_cut_off_writes("r7350");
  ASSERT_TRUE(cut_off) << cut_off.error();
  EXPECT_EQ(recorded_write::to_json(cut_off.value()).dump(), R"([{"mountPoint":null,"profile":null}])");
  EXPECT_EQ(fixtures::folder_entries(marker_folder()), std::vector<std::string>{"3-02.json"});
}

// A write tried on a logger that refuses it is a receipt too: failed, with the write's sentence and the
// text that was meant. A write to the device with no logger plugged in was tried on none, and keeps none.
TEST(FailedWrite, IsKeptAsAFailedReceiptOfTheLoggerItWasTriedOn) {
  if (const auto& problem = fixtures::enter_private_mount_namespace()) {
    GTEST_SKIP() << "needs a private mount namespace for a tmpfs logger: " << *problem;
  }
  const fixtures::TempHome home;
  fixtures::ScratchDir scratch(fixtures::ScratchDir::Kind::tmpfs);
  const fs::path mounts = scratch.path() / "mounts";
  fs::create_directories(mounts);
  volume::Host host = volume::linux_host({mounts});
  host.list_drives = volume::scan_mount_roots;
  const volume::VolumeHost logger_host(std::move(host));

  const auto none = recorded_write::write_config_to_device("r7350", new_text, alpine, logger_host);
  ASSERT_FALSE(none);
  auto listed = receipts::list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->records.empty());

  const fs::path logger = mounts / "R-7350";
  scratch.mount_tmpfs(logger);
  fixtures::write_file(logger / "CONFIG.TXT", old_text);
  fixtures::remount_read_only(logger);
  const auto to_device = recorded_write::write_config_to_device("r7350", new_text, alpine, logger_host);
  const auto to_drive =
      recorded_write::write_config_to_drive("r7350", logger.string(), new_text, alpine, logger_host);
  for (const auto* written : {&to_device, &to_drive}) {
    ASSERT_FALSE(*written);
    EXPECT_EQ(written->error(), "Read-only file system (os error 30)");
  }
  EXPECT_EQ(fixtures::read_file(logger / "CONFIG.TXT"), old_text);

  listed = receipts::list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->records.size(), 2u);
  for (const auto& record : listed->records) {
    EXPECT_EQ(record["outcome"], "failed");
    EXPECT_EQ(record["failure"], "Read-only file system (os error 30)");
    EXPECT_EQ(record["text"], new_text);
    EXPECT_EQ(record["logger"]["mountPoint"], logger.string());
    EXPECT_EQ(record["profile"]["displayName"], "Alpine patrol");
  }
  const auto cut_off = recorded_write::take_cut_off_writes("r7350");
  ASSERT_TRUE(cut_off) << cut_off.error();
  EXPECT_TRUE(cut_off->empty());
}

}  // namespace
}  // namespace veltrana

namespace veltrana {
namespace {

// A write to one logger of several looks the loggers up once: the same listing checks its path and names
// it in the receipt (a write to all made 1 + 2N listings, each a wait on a stalled disk service).
TEST(WriteToALogger, ListsTheLoggersOnceForItsPathAndItsReceipt) {
  if (const auto& problem = fixtures::enter_private_mount_namespace()) {
    GTEST_SKIP() << "needs a private mount namespace for a tmpfs logger: " << *problem;
  }
  const fixtures::TempHome home;
  fixtures::ScratchDir scratch(fixtures::ScratchDir::Kind::tmpfs);
  const fs::path mounts = scratch.path() / "mounts";
  const auto listings = std::make_shared<int>(0);
  volume::Host host = volume::linux_host({mounts});
  host.list_drives = [listings](const volume::Host& self, std::string_view label) {
    ++*listings;
    auto drives = volume::scan_mount_roots(self, label);
    for (auto& drive : drives)
      drive.identity = {"/dev/sdz1", "Veltrana R-7350", "SN-17", "1A2B-3C4D", 1 << 20};
    return drives;
  };
  const volume::VolumeHost logger_host(std::move(host));
  const fs::path logger = mounts / "R-7350";
  scratch.mount_tmpfs(logger);
  scratch.mount_tmpfs(mounts / "r-7350");

  const auto written =
      recorded_write::write_config_to_drive("r7350", logger.string(), new_text, alpine, logger_host);
  ASSERT_TRUE(written) << written.error();
  ASSERT_TRUE(written->receipt) << written->receipt.error();
  EXPECT_EQ(written->receipt.value()["logger"]["serial"], "SN-17");
  EXPECT_EQ(written->receipt.value()["logger"]["mountPoint"], logger.string());
  EXPECT_EQ(fixtures::read_file(logger / "CONFIG.TXT"), new_text);
  EXPECT_EQ(*listings, 1);

  // A path that names no logger is refused after the one listing too, and its failure is kept.
  *listings = 0;
  const auto refused = recorded_write::write_config_to_drive("r7350", (mounts / "R-7351").string(), new_text,
                                                             alpine, logger_host);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "No R-7350 is mounted at " + (mounts / "R-7351").string() +
                                 ". Plug it in and wait until it appears, then try again.");
  EXPECT_EQ(*listings, 1);
}

// A receipt keeps the tag the logger has when its write is kept: looked up by the logger's identity,
// wherever it is mounted, so a logger mounted elsewhere is still the one tagged. A tag store that cannot
// be read costs the receipt its tag, and neither the write nor its receipt.
TEST(TaggedWrite, TheReceiptKeepsTheTagTheLoggerHasThen) {
  if (const auto& problem = fixtures::enter_private_mount_namespace()) {
    GTEST_SKIP() << "needs a private mount namespace for a tmpfs logger: " << *problem;
  }
  const fixtures::TempHome home;
  fixtures::ScratchDir scratch(fixtures::ScratchDir::Kind::tmpfs);
  const fs::path mounts = scratch.path() / "mounts";
  // The disk service's identity of the one logger, as UDisks2 would give it beside its mount point.
  volume::Host host = volume::linux_host({mounts});
  host.list_drives = [](const volume::Host& self, std::string_view label) {
    auto drives = volume::scan_mount_roots(self, label);
    for (auto& drive : drives)
      drive.identity = {"/dev/sdz1", "Veltrana R-7350", "SN-17", "1A2B-3C4D", 1 << 20};
    return drives;
  };
  const volume::VolumeHost logger_host(std::move(host));
  ASSERT_TRUE(logger_tags::set_logger_tag("r7350", {"1A2B-3C4D", "SN-17"}, "Collar 17"));

  const auto tag_kept = [&](const fs::path& at, bool to_device) -> nlohmann::ordered_json {
    const auto written =
        to_device
            ? recorded_write::write_config_to_device("r7350", new_text, alpine, logger_host)
            : recorded_write::write_config_to_drive("r7350", at.string(), new_text, alpine, logger_host);
    EXPECT_TRUE(written) << written.error();
    if (!written) return "(not written)";
    EXPECT_TRUE(written->receipt) << written->receipt.error();
    if (!written->receipt) return "(no receipt)";
    const auto& logger = written->receipt.value()["logger"];
    EXPECT_EQ(logger["mountPoint"], at.string());
    return logger["tag"];
  };

  const fs::path first = mounts / "R-7350";
  scratch.mount_tmpfs(first);
  EXPECT_EQ(tag_kept(first, false), "Collar 17");
  EXPECT_EQ(tag_kept(first, true), "Collar 17");
  ASSERT_EQ(::umount2(first.c_str(), 0), 0);
  const fs::path second = mounts / "r-7350";
  scratch.mount_tmpfs(second);
  EXPECT_EQ(tag_kept(second, false), "Collar 17");

  ASSERT_TRUE(logger_tags::set_logger_tag("r7350", {"1A2B-3C4D", std::nullopt}, ""));
  EXPECT_EQ(tag_kept(second, false), nullptr);

  auto store = logger_tags::logger_tags_file("r7350");
  ASSERT_TRUE(store) << store.error();
  fixtures::write_file(store.value(), "[{\"fileSystemUuid\":");
  EXPECT_EQ(tag_kept(second, true), nullptr);
  EXPECT_EQ(fixtures::read_file(store.value()), "[{\"fileSystemUuid\":");

  // A failed write's receipt is the logger's too, and carries its tag.
  fixtures::write_file(store.value(), R"([{"fileSystemUuid":"1A2B-3C4D","serial":null,"tag":"Fox F3"}])");
  fixtures::remount_read_only(second);
  ASSERT_FALSE(
      recorded_write::write_config_to_drive("r7350", second.string(), new_text, alpine, logger_host));
  const auto listed = receipts::list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<nlohmann::ordered_json> tags;
  for (const auto& record : listed->records) tags.push_back(record["logger"]["tag"]);
  EXPECT_EQ(tags, (std::vector<nlohmann::ordered_json>{"Fox F3", nullptr, nullptr, "Collar 17", "Collar 17",
                                                       "Collar 17"}));
  EXPECT_EQ(listed->records.front()["outcome"], "failed");
}

}  // namespace
}  // namespace veltrana
