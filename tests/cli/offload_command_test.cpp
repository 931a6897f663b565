// `offload` run as the program: tmpfs loggers over /media in a private mount namespace, with the fake
// UDisks2 where a logger must tell its identity, and the FUSE disk where the destination must refuse. The
// times and dates it writes come from the clock, so the tests read the day's folder from the destination
// instead of naming it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "cli/fake_udisks.hpp"
#include "cli/program_run.hpp"
#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"

namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using veltrana::testing::FakeLogger;
using veltrana::testing::FakeUdisks;
using veltrana::testing::Outcome;
namespace fs = std::filesystem;
namespace fixtures = veltrana::fixtures;

class OffloadCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests mount tmpfs loggers and need a private mount namespace: " << *problem;
    }
    ASSERT_EQ(::mount("tmpfs", "/media", "tmpfs", 0, "size=4m"), 0) << "cannot mount a tmpfs on /media";
    media_mounted_ = true;
    logger_ = "/media/R-7350";
    fs::create_directories(logger_);
    ASSERT_EQ(::mount("tmpfs", logger_.c_str(), "tmpfs", 0, "size=2m"), 0);
    fixtures::write_file(logger_ / "CONFIG.TXT", "[LOG]\nRATE=1\n");
    fixtures::write_file(logger_ / "INFO.TXT", "FW=1.2\n");
    fs::create_directories(logger_ / "DATA");
    fixtures::write_file(logger_ / "DATA" / "walk.gpx", "<gpx/>\n");
    destination_ = scratch_.path() / "backup";
    fs::create_directories(destination_);
  }
  void TearDown() override {
    udisks_.reset();
    if (media_mounted_) ::umount2("/media", MNT_DETACH);
  }

  Outcome run(const std::vector<std::string>& arguments) {
    return veltrana::testing::run_program(
        scratch_.path(), arguments,
        {udisks_ ? udisks_->environment() : "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent", "TZ=UTC"});
  }

  // The one folder of a copy below the destination: <name>/<date>.
  fs::path copy_folder() const {
    std::vector<fs::path> found;
    for (const auto& name : fs::directory_iterator(destination_)) {
      for (const auto& day : fs::directory_iterator(name.path())) found.push_back(day.path());
    }
    EXPECT_EQ(found.size(), 1u);
    return found.empty() ? fs::path() : found.front();
  }

  bool media_mounted_ = false;
  fixtures::TempHome home_;
  fixtures::ScratchDir scratch_;
  std::optional<FakeUdisks> udisks_;
  fs::path logger_;
  fs::path destination_;
};

TEST_F(OffloadCommand, CopiesTheLoggerTellsEachFileAndKeepsWhatIsThereOnASecondRun) {
  const Outcome first = run({"offload", destination_.string(), "--verbose"});
  EXPECT_EQ(first.status, 0) << first.err;
  const fs::path folder = copy_folder();
  // No disk service here, so the logger tells no identity: its folder is its mount and the time.
  EXPECT_THAT(folder.parent_path().filename().string(),
              MatchesRegex("R-7350 [0-9]{2}\\.[0-9]{2}\\.[0-9]{2}"));
  EXPECT_THAT(folder.filename().string(), MatchesRegex("[0-9]{4}-[0-9]{2}-[0-9]{2}"));
  EXPECT_EQ(first.out,
            "DATA/walk.gpx: copied, verified\nINFO.TXT: copied, verified\n/media/R-7350: 2 files, 14 "
            "bytes, 2 verified, 0 failed, in " +
                folder.string() + " (named by its mount and the time: the logger tells no identity)\n");
  EXPECT_EQ(fixtures::read_file(folder / "DATA" / "walk.gpx"), "<gpx/>\n");
  EXPECT_FALSE(fixtures::exists(folder / "CONFIG.TXT"));

  // The --logger form, as the user may type the mount point; a logger without an identity gets a
  // folder of its own at each run (its name holds the time), so the new file is among three copied.
  fixtures::write_file(logger_ / "DATA" / "more.nmea", "$GPGGA\n");
  const Outcome second = run({"offload", destination_.string(), "--logger", "/media/R-7350/", "--verbose"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_THAT(second.out, HasSubstr("DATA/more.nmea: copied, verified\n"));
  EXPECT_THAT(second.out, HasSubstr("3 files, 21 bytes, 3 verified, 0 failed"));
}

TEST_F(OffloadCommand, AFileThatFailsMakesTheStatusOneWhileTheRestIsCopied) {
  fixtures::write_file(logger_ / "bad\xff.gpx", "x");
  const Outcome outcome = run({"offload", destination_.string(), "--clear-after-verify"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("3 files, 14 bytes, 2 verified, 1 failed"));
  EXPECT_EQ(fixtures::read_file(copy_folder() / "INFO.TXT"), "FW=1.2\n");
  // Not every file verified, so nothing was cleared.
  EXPECT_TRUE(fixtures::exists(logger_ / "DATA" / "walk.gpx"));
}

// A backup disk that refuses names as FAT, exFAT and NTFS disks do (a FUSE disk): the refused file is its
// line, the rest is copied and verified, nothing of the refused file is left there, and the status is 1.
TEST_F(OffloadCommand, ANameTheDestinationRefusesIsItsLineAndMakesTheStatusOne) {
  if (const auto reason = veltrana::faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
  using veltrana::faultfs::Op;
  using veltrana::faultfs::Rule;
  const fs::path backing = scratch_.path() / "fat-backing";
  fs::create_directories(backing);
  const veltrana::faultfs::FaultDrive disk(backing, destination_,
                                           {Rule::fat_names(Op::open), Rule::fat_names(Op::rename)});
  fixtures::write_file(logger_ / "DATA" / "10:42:07.nmea", "$GPRMC\n");

  const Outcome outcome = run({"offload", destination_.string(), "--verbose", "--clear-after-verify"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  EXPECT_THAT(outcome.out,
              HasSubstr("DATA/10:42:07.nmea: failed: DATA/10:42:07.nmea has a name the destination's disk "
                        "refuses (FAT, exFAT and NTFS disks take no \\ : * ? \" < > | or control "
                        "characters); rename it on the logger, then copy again.\n"));
  EXPECT_THAT(outcome.out, HasSubstr("DATA/walk.gpx: copied, verified\n"));
  EXPECT_THAT(outcome.out, HasSubstr("3 files, 14 bytes, 2 verified, 1 failed"));
  const fs::path folder = copy_folder();
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DATA", "DATA/walk.gpx", "INFO.TXT", "manifest.csv",
                                             "manifest.jsonl"}));
  EXPECT_TRUE(fixtures::exists(logger_ / "DATA" / "walk.gpx"))
      << "a logger with a failed file is not cleared";
}

TEST_F(OffloadCommand, ATaggedLoggerIsCopiedIntoItsTagsFolderAndCleared) {
  udisks_.emplace(scratch_.path(), std::vector<FakeLogger>{{"/dev/sdz1", logger_, "SN-17", "1A2B-3C4D"}});
  ASSERT_EQ(run({"tag", logger_.string(), "Collar 17"}).status, 0);
  const Outcome outcome = run({"offload", destination_.string(), "--all", "--clear-after-verify"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(copy_folder().parent_path().filename(), "Collar 17");
  EXPECT_THAT(outcome.out, ::testing::Not(HasSubstr("no identity")));
  EXPECT_FALSE(fixtures::exists(logger_ / "DATA" / "walk.gpx"));
  EXPECT_TRUE(fixtures::exists(logger_ / "INFO.TXT"));
  EXPECT_TRUE(fixtures::exists(logger_ / "CONFIG.TXT"));
  const std::string history = fixtures::read_file(
      fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/offloads/r7350.jsonl");
  EXPECT_THAT(history, HasSubstr("\"verified\":2,\"failed\":0,\"cleared\":true"));
}

TEST_F(OffloadCommand, WhatCannotBeDoneIsStatusTwo) {
  const std::string not_folder = (scratch_.path() / "file").string();
  fixtures::write_file(not_folder, "");
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  for (const auto& [arguments, err] : std::vector<Case>{
           {{"offload"}, "offload needs one DEST folder"},
           {{"offload", destination_.string(), "--all", "--logger", "/media/R-7350"}, "not both"},
           {{"offload", not_folder}, "is not a folder."},
           {{"offload", destination_.string(), "--logger", "/media/elsewhere"}, "No R-7350 is mounted at"},
       }) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2) << arguments.size();
    EXPECT_THAT(outcome.err, HasSubstr(err));
    EXPECT_EQ(outcome.out, "");
  }
  ASSERT_EQ(::umount2(logger_.c_str(), MNT_DETACH), 0);
  const Outcome none = run({"offload", destination_.string()});
  EXPECT_EQ(none.status, 2);
  EXPECT_THAT(none.err, HasSubstr("No R-7350 is mounted."));
}

}  // namespace
