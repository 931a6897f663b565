// The window's look at a logger's recordings, on tmpfs loggers in a private mount namespace: the listing
// takes what the copy takes, and a recording is read in bounded parts that end on whole characters.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/fixtures.hpp"
#include "offload/offload.hpp"
#include "volume/host_linux.hpp"

namespace veltrana::offload {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchDir;

// Each test gets a fresh tmpfs tree with a logger's drive mounted at R-7350 under root_. The host
// handed to the code under test is built with root_ as its one root, so a path beside root_ is no
// logger's. outside and elsewhere lie beside it for that reason.
class Recordings : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP returns from SetUp and keeps the test body from running, so nothing is mounted
    // outside a private namespace.
    if (const auto& problem = fixtures::enter_private_mount_namespace()) GTEST_SKIP() << *problem;
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    root_ = scratch_->path() / "root";
    mount_ = root_ / "R-7350";
    scratch_->mount_tmpfs(mount_, "size=8m");
  }

  void add(const std::string& path, const std::string& bytes) {
    fs::create_directories((mount_ / path).parent_path());
    fixtures::write_file(mount_ / path, bytes);
  }

  // A failed listing is recorded as a test failure and comes back as an empty vector, so the
  // caller's comparison still runs.
  std::vector<std::string> listed() {
    auto found = list_recordings("r7350", mount_.string(), volume::linux_host({root_}));
    EXPECT_TRUE(found) << found.error();
    std::vector<std::string> paths;
    if (found) {
      for (const auto& recording : found->files) paths.push_back(recording.path);
    }
    return paths;
  }

  Expected<RecordingPart> read(const std::string& file, std::uint64_t offset, std::uint64_t length) {
    return read_recording("r7350", mount_.string(), file, offset, length, volume::linux_host({root_}));
  }

  std::optional<ScratchDir> scratch_;
  fs::path root_;
  fs::path mount_;
};

TEST_F(Recordings, ListsWhatTheCopyTakesWithSizeAndTime) {
  add("CONFIG.TXT", "[LOG]\nRATE=1\n");
  add("config.txt.tmp", "half a write\n");
  add("INFO.TXT", "FW=1.2\n");
  add("DATA/walk.gpx", "<gpx/>\n");
  add("DATA/0001.FUSION", "abc");
  add("System Volume Information/IndexerVolumeGuid", "{guid}");
  add(".Trashes/1", "x");
  fs::create_symlink(mount_ / "DATA/walk.gpx", mount_ / "link.gpx");
  // Opening a FIFO for reading waits for a writer, and none comes here, so a listing that opened
  // each entry would hang.
  ASSERT_EQ(::mkfifo((mount_ / "waiting.nmea").c_str(), 0644), 0);
  const fs::path outside = scratch_->path() / "outside";
  fs::create_directories(outside);
  fixtures::write_file(outside / "secret.gpx", "<gpx/>\n");
  fs::create_directory_symlink(outside, mount_ / "ELSEWHERE");
  ASSERT_EQ(::chmod((mount_ / "DATA/walk.gpx").c_str(), 0644), 0);
  const struct timespec times[2] = {{1798884000, 0}, {1798884000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (mount_ / "DATA/walk.gpx").c_str(), times, 0), 0);

  // The paths are expected in byte order, which puts DATA/walk.gpx at index 1. The size and time
  // checks below rely on that index; its content "<gpx/>\n" is 7 bytes.
  EXPECT_EQ(listed(), (std::vector<std::string>{"DATA/0001.FUSION", "DATA/walk.gpx", "INFO.TXT"}));
  auto found = list_recordings("r7350", mount_.string(), volume::linux_host({root_}));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->files[1].size, 7u);
  EXPECT_EQ(found->files[1].modified, 1798884000);
}

TEST_F(Recordings, ANameThatIsNotUtf8IsToldNotListed) {
  add("good.gpx", "<gpx/>\n");
  add("bad\xff.gpx", "<gpx/>\n");
  auto found = list_recordings("r7350", mount_.string(), volume::linux_host({root_}));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->files.size(), 1u);
  EXPECT_EQ(found->files[0].path, "good.gpx");
  ASSERT_EQ(found->unreadable.size(), 1u);
  EXPECT_NE(found->unreadable[0].failure.find("not UTF-8"), std::string::npos)
      << found->unreadable[0].failure;
}

TEST_F(Recordings, AnotherPathThanALoggersIsRefused) {
  auto found =
      list_recordings("r7350", (scratch_->path() / "elsewhere").string(), volume::linux_host({root_}));
  EXPECT_FALSE(found);
}

TEST_F(Recordings, ReadsInBoundedPartsThatJoinToTheFile) {
  // Each line holds a two-byte and a three-byte character, so that parts of 1000 bytes cut through some.
  std::string text;
  for (int line = 0; line < 3000; ++line) text += "$GPRMC,é,€," + std::to_string(line) + "\n";
  add("DATA/long.nmea", text);
  std::string joined;
  std::uint64_t offset = 0;
  int parts = 0;
  while (offset < text.size()) {
    auto part = read("DATA/long.nmea", offset, 1000);
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->size, text.size());
    // This must stop the test: a part that does not advance would keep the loop running for good.
    ASSERT_GT(part->next, offset);
    EXPECT_LE(part->next - offset, 1000u);
    EXPECT_EQ(part->text.find("\xEF\xBF\xBD"), std::string::npos) << "a character was cut at " << offset;
    joined += part->text;
    offset = part->next;
    ++parts;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GT(parts, 1);

  // The end of the file is a valid offset and gives an empty part whose next stays put; one byte
  // further is an error.
  auto end = read("DATA/long.nmea", text.size(), 1000);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->text, "");
  EXPECT_EQ(end->next, text.size());
  EXPECT_FALSE(read("DATA/long.nmea", text.size() + 1, 1000));
}

TEST_F(Recordings, APartNeverHoldsMoreThanTheBound) {
  // The letters are single bytes, so no character straddles the bound and the part ends exactly on
  // it, although four times as much was asked for.
  add("DATA/big.nmea", std::string(recording_part_bound + 5000, 'a'));
  auto part = read("DATA/big.nmea", 0, recording_part_bound * 4);
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(part->next, recording_part_bound);
  EXPECT_EQ(part->text.size(), recording_part_bound);
}

TEST_F(Recordings, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
  // Each 0xE9 becomes the three bytes of U+FFFD, so the 21 bytes of the file read as 25 bytes of
  // text. next counts bytes of the file, not of the text, or the following part would start at the
  // wrong place.
  const std::string latin1 = "lat,lon\n47.1,8.5 \xe9t\xe9\n";
  add("latin1.csv", latin1);
  auto part = read("latin1.csv", 0, 1000);
  ASSERT_TRUE(part) << part.error();
  EXPECT_EQ(part->text, "lat,lon\n47.1,8.5 \xEF\xBF\xBDt\xEF\xBF\xBD\n");
  EXPECT_EQ(part->next, latin1.size());
}

TEST_F(Recordings, OnlyARecordingOnTheDriveItselfIsRead) {
  add("CONFIG.TXT", "[LOG]\nRATE=1\n");
  add("DATA/walk.gpx", "<gpx/>\n");
  const fs::path outside = scratch_->path() / "outside";
  fs::create_directories(outside);
  fixtures::write_file(outside / "secret.gpx", "secret\n");
  fs::create_symlink(outside / "secret.gpx", mount_ / "link.gpx");
  fs::create_directory_symlink(outside, mount_ / "ELSEWHERE");
  ASSERT_EQ(::mkfifo((mount_ / "waiting.nmea").c_str(), 0644), 0);

  // Some of these exist and are still refused: CONFIG.TXT is no recording, and the path through
  // ../root resolves to the same walk.gpx that is read below under its plain name.
  for (const std::string file :
       {"link.gpx", "ELSEWHERE/secret.gpx", "waiting.nmea", "CONFIG.TXT", "DATA/../CONFIG.TXT",
        "../root/R-7350/DATA/walk.gpx", "/DATA/walk.gpx", "DATA", "missing.gpx", ""}) {
    auto part = read(file, 0, 100);
    ASSERT_FALSE(part) << file << " was read: " << part->text;
    EXPECT_EQ(part.error().find('\n'), std::string::npos) << part.error();
  }
  auto walk = read("DATA/walk.gpx", 0, 100);
  ASSERT_TRUE(walk) << walk.error();
  EXPECT_EQ(walk->text, "<gpx/>\n");
}

}  // namespace
}  // namespace veltrana::offload
