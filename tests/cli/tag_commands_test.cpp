// `tag` and `tags`, and the tags in `status`, `write` and `history`, run as the real program on tmpfs
// loggers under /media in the test's private mount namespace. A tmpfs tells neither a serial nor a file
// system UUID; a fake UDisks2 on a private bus (fake_udisks.hpp) gives the loggers the identity a real
// disk service gives them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/fake_udisks.hpp"
#include "cli/program_run.hpp"
#include "common/fixtures.hpp"

namespace {

using ::testing::HasSubstr;
using veltrana::testing::FakeLogger;
using veltrana::testing::FakeUdisks;
using veltrana::testing::Outcome;
namespace fs = std::filesystem;
namespace fixtures = veltrana::fixtures;

constexpr std::string_view no_identity =
    "This logger tells neither its serial nor its file system UUID, so a tag could not find it again.";

class TagCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests mount tmpfs loggers and need a private mount namespace: " << *problem;
    }
    if (const auto problem = FakeUdisks::why_not()) GTEST_SKIP() << "no fake UDisks2: " << *problem;
    // Only this namespace sees the tmpfs over /media, and it hides whatever the machine has mounted there.
    ASSERT_EQ(::mount("tmpfs", "/media", "tmpfs", 0, "size=4m"), 0) << "cannot mount a tmpfs on /media";
    media_mounted_ = true;
  }
  void TearDown() override {
    udisks_.reset();
    if (media_mounted_) ::umount2("/media", MNT_DETACH);  // takes the loggers mounted under it along
  }

  fs::path mount_logger(const std::string& name) {
    const fs::path path = fs::path("/media") / name;
    fs::create_directories(path);
    EXPECT_EQ(::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m"), 0) << path;
    return path;
  }

  // The disk service tells the one logger's identity, mounted at `at`.
  void serve(const fs::path& at) {
    udisks_.reset();
    udisks_.emplace(scratch_.path(), std::vector<FakeLogger>{{"/dev/sdz1", at, "SN-17", "1A2B-3C4D"}});
  }

  // With the fake disk service where it runs, else with no bus at all.
  Outcome run(const std::vector<std::string>& arguments) {
    return veltrana::testing::run_program(
        scratch_.path(), arguments,
        {udisks_ ? udisks_->environment() : "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
  }

  fs::path tags_file() const {
    return fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/tags/r7350.json";
  }

  std::vector<nlohmann::json> receipts() const {
    std::vector<nlohmann::json> records;
    std::istringstream lines(fixtures::read_file(
        fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes/r7350.jsonl"));
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  bool media_mounted_ = false;
  fixtures::TempHome home_;
  fixtures::ScratchDir scratch_;
  std::optional<FakeUdisks> udisks_;
};

TEST_F(TagCommands, ATagFollowsTheLoggerWhereverItMountsAndGoesIntoItsReceipts) {
  const fs::path first = mount_logger("R-7350");
  serve(first);
  const Outcome untagged = run({"tag", "/media/R-7350"});
  EXPECT_EQ(untagged.status, 1);
  EXPECT_EQ(untagged.out, "");
  EXPECT_EQ(untagged.err, "veltrana-config: The logger at /media/R-7350 has no tag.\n");

  // As the user may type the mount point, and the tag trimmed.
  const Outcome tagged = run({"tag", "/media/R-7350/", "  Collar 17 "});
  EXPECT_EQ(tagged.status, 0) << tagged.err;
  EXPECT_EQ(tagged.out, "/media/R-7350: tagged Collar 17\n");
  EXPECT_EQ(run({"tag", "/media/R-7350"}).out, "Collar 17\n");
  EXPECT_EQ(run({"tags"}).out, "Collar 17\t1A2B-3C4D\tSN-17\n");

  const Outcome status = run({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out,
              HasSubstr("/media/R-7350: mounted, tag Collar 17, device /dev/sdz1, Veltrana R-7350, "
                        "serial SN-17, file system 1A2B-3C4D\n"));
  const auto json = nlohmann::json::parse(run({"status", "--json"}).out);
  ASSERT_EQ(json["drives"].size(), 1u);
  EXPECT_EQ(json["drives"][0]["tag"], "Collar 17");

  ASSERT_EQ(run({"write", "--default", "--yes"}).status, 0);

  // Mounted elsewhere next time, it is the same logger, known by its identity.
  ASSERT_EQ(::umount2(first.c_str(), 0), 0);
  const fs::path second = mount_logger("r-7350");
  serve(second);
  EXPECT_EQ(run({"tag", "/media/r-7350"}).out, "Collar 17\n");
  EXPECT_THAT(run({"status"}).out, HasSubstr("/media/r-7350: mounted, tag Collar 17, "));
  const Outcome cleared = run({"tag", "/media/r-7350", "--clear"});
  EXPECT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_EQ(cleared.out, "/media/r-7350: no tag\n");
  EXPECT_EQ(run({"tags"}).out, "");
  EXPECT_TRUE(nlohmann::json::parse(run({"status", "--json"}).out)["drives"][0]["tag"].is_null());
  ASSERT_EQ(run({"write", "--default", "--yes"}).status, 0);

  // Each receipt keeps the tag its logger had when it was written.
  const auto records = receipts();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["logger"]["tag"], "Collar 17");
  EXPECT_EQ(records[0]["logger"]["mountPoint"], "/media/R-7350");
  EXPECT_TRUE(records[1]["logger"]["tag"].is_null());
  const Outcome history = run({"history"});
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_THAT(history.out, HasSubstr("\t/media/r-7350\t-\t1A2B-3C4D\tDefault\t"));
  EXPECT_THAT(history.out, HasSubstr("\t/media/R-7350\tCollar 17\t1A2B-3C4D\tDefault\t"));
  EXPECT_THAT(run({"history", "--csv"}).out,
              HasSubstr(",1A2B-3C4D,SN-17,Veltrana R-7350,/media/R-7350,Collar 17,"
                        "default,Default,written,"));
}

TEST_F(TagCommands, WhatCannotBeTaggedIsRefusedAndLosesNothing) {
  const fs::path logger = mount_logger("R-7350");
  // Without a disk service the tmpfs tells no identity.
  const Outcome nameless = run({"tag", "/media/R-7350", "Fox F3"});
  EXPECT_EQ(nameless.status, 1);
  EXPECT_EQ(nameless.err, "veltrana-config: /media/R-7350: " + std::string(no_identity) + "\n");
  const Outcome nowhere = run({"tag", "/media/elsewhere", "Fox F3"});
  EXPECT_EQ(nowhere.status, 1);
  EXPECT_EQ(nowhere.err, "veltrana-config: No R-7350 is mounted at /media/elsewhere.\n");
  EXPECT_FALSE(fixtures::exists(tags_file()));

  serve(logger);
  ASSERT_EQ(run({"tag", "/media/R-7350", "Fox F3"}).status, 0);
  const std::string kept = fixtures::read_file(tags_file());
  const Outcome too_long = run({"tag", "/media/R-7350", std::string(65, 'x')});
  EXPECT_EQ(too_long.status, 1);
  EXPECT_EQ(too_long.err,
            "veltrana-config: /media/R-7350: A tag may have at most 64 characters; this one has 65.\n");
  for (const auto& usage :
       std::vector<std::vector<std::string>>{{"tag"},
                                             {"tag", "/media/R-7350", "Fox", "F3"},
                                             {"tag", "/media/R-7350", "Fox F3", "--clear"},
                                             {"tags", "Fox F3"}}) {
    EXPECT_EQ(run(usage).status, 2) << ::testing::PrintToString(usage);
  }
  EXPECT_EQ(fixtures::read_file(tags_file()), kept);

  // A tags file that cannot be read stays as it is: a set is refused, status and write go on without it.
  const std::string spoilt = kept.substr(0, kept.size() / 2);
  fixtures::write_file(tags_file(), spoilt);
  const Outcome refused = run({"tag", "/media/R-7350", "Fox F4"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("cannot be read as a list of tags"));
  EXPECT_EQ(run({"tags"}).status, 1);
  const Outcome status = run({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.err, HasSubstr("cannot be read as a list of tags"));
  EXPECT_THAT(status.out, HasSubstr("/media/R-7350: mounted, device /dev/sdz1"));
  const Outcome written = run({"write", "--default", "--yes"});
  EXPECT_EQ(written.status, 0) << written.err;
  ASSERT_EQ(receipts().size(), 1u);
  EXPECT_TRUE(receipts()[0]["logger"]["tag"].is_null());
  EXPECT_EQ(fixtures::read_file(tags_file()), spoilt);
}

}  // namespace
