/*
 * Runs the volume commands (search, write, eject, reveal, list, mount, watch, read) and then looks
 * at the drives to see what was touched. Tests that mount use MountedVolumes, which gives each a
 * mount root of its own on tmpfs in a private mount namespace and is skipped where there is none.
 * A test changes a host by replacing its function members before the commands get it as a
 * VolumeHost. Outside programs and D-Bus are steered through environment variables, which belong
 * to the whole process and must be put back.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "support/system_calls.hpp"
#include "support/unique_fd.hpp"
#include "volume/drive_merge.hpp"
#include "volume/host_linux.hpp"
#include "volume/host_macos.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The commands' sentences are compared whole, because a user reads them as they stand. A change of
// wording has to be made here as well.
constexpr const char* kNotFound =
    "R-7350 not found. Plug in the device and wait until a drive named R-7350 appears.";
constexpr const char* kMultiple =
    "Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.";

// Sorted, because directory iteration has no set order and the tests compare with fixed lists. A
// temp file left behind shows up as one name too many.
std::vector<std::string> listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again: "a" to "aa" in "aba" gives "aabaa". `from` must not be empty, since an empty
// string is found at every position and the loop would not end.
std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Real tmpfs volumes under a mount root of the test's own, inside a private mount namespace.
class MountedVolumes : public ::testing::Test {
 protected:
  // GTEST_SKIP returns from this method, so after a skip scratch_ is empty and root_ is not set. A
  // derived SetUp has to ask IsSkipped before it uses either.
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests mount tmpfs volumes and need a private mount namespace, which is not "
                      "available here: "
                   << *problem;
    }
    // The tmpfs may be mounted only once the namespace has been entered; before that the mount
    // would land among the machine's own.
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    root_ = scratch_->path() / "mounts";
    fs::create_directories(root_);
  }

  // Each call builds a new host, so nothing a host has learned in one command reaches the next. A
  // test that is about such memory keeps one host instead.
  VolumeHost host() const { return linux_host({root_}); }

  // The name is joined unchanged, so blanks, letter case and stray bytes become part of the mount
  // point. It can be called again with the same name after an unmount, and then mounts a fresh,
  // empty drive.
  fs::path mount_volume(const std::string& name, const std::string& options = "size=1m") {
    const fs::path path = root_ / name;
    scratch_->mount_tmpfs(path, options);
    return path;
  }

  // Optional because the directory cannot be made when the fixture is constructed, but only after
  // SetUp has entered the namespace.
  std::optional<ScratchDir> scratch_;
  fs::path root_;
};

// --- Discovery -----------------------------------------------------------------------------------------

// A leftover folder is what stays in /media when a drive goes without its mount point being removed.
enum class Entry {
  volume,
  leftover_folder,
  bind_mounted_folder,
  plain_file,
  // The links point to targets outside the mount root, so a drive behind a link can be found
  // through the link alone and is not counted twice.
  link_to_volume,
  link_to_directory,
  link_to_file,
  dangling_link
};

// One search: the entries to create under the mount root and the answer they must give. The title
// also becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct DiscoveryCase {
  std::string title;
  std::vector<std::pair<std::string, Entry>> entries;
  std::string expected;  // the VolumeInfo JSON, "{root}" standing for the mount root

  // GoogleTest finds this function through its argument's type and prints the title in place of
  // the object's raw bytes.
  friend void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.title; }
};

class Discovery : public MountedVolumes, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(Discovery, FindsTheDriveByItsTrimmedCaseFoldedName) {
  // Built beside the mount root, not in it. `drive` is a tmpfs of its own and `dir` an ordinary
  // folder, so the links to them differ only in whether a mount lies behind them.
  const fs::path elsewhere = scratch_->path() / "elsewhere";
  fs::create_directories(elsewhere / "dir");
  fixtures::write_file(elsewhere / "file", "x");
  scratch_->mount_tmpfs(elsewhere / "drive");
  for (const auto& [name, kind] : GetParam().entries) {
    switch (kind) {
      case Entry::volume:
        mount_volume(name);
        break;
      case Entry::leftover_folder:
        fs::create_directory(root_ / name);
        break;
      case Entry::bind_mounted_folder:
        // Same file system as its parent: only the mount table tells it is a mount.
        fs::create_directory(root_ / name);
        fixtures::bind_mount(elsewhere / "dir", root_ / name);
        break;
      case Entry::link_to_volume:
        fs::create_directory_symlink(elsewhere / "drive", root_ / name);
        break;
      case Entry::plain_file:
        fixtures::write_file(root_ / name, "x");
        break;
      case Entry::link_to_directory:
        fs::create_directory_symlink(elsewhere / "dir", root_ / name);
        break;
      case Entry::link_to_file:
        fs::create_symlink(elsewhere / "file", root_ / name);
        break;
      case Entry::dangling_link:
        fs::create_symlink(elsewhere / "missing", root_ / name);
        break;
    }
  }
  // The search is given the device id, and the label it compares the entries with comes from the
  // host's device table.
  const auto info = find_device_volume("r7350", host());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(to_json(info.value()).dump(), replace_all(GetParam().expected, "{root}", root_.string()));
}

// Without a match the label is null as well as the path. With two matches the label and the count
// are given, and only the path is left out.
constexpr const char* kNone =
    R"({"present":false,"path":null,"label":null,"matchCount":0,"ambiguous":false})";

// The path keeps the folder's own spelling while the label comes from the device table: an entry
// r-7350 answers with the path {root}/r-7350 and the label R-7350. Two matches make `present`
// false and `ambiguous` true, because no single drive can be meant. Names that differ by more than
// ASCII case and surrounding white space, such as one with U+2011 for its hyphen, do not count.
INSTANTIATE_TEST_SUITE_P(
    Volume, Discovery,
    ::testing::Values(
        DiscoveryCase{"Empty", {}, kNone},
        DiscoveryCase{
            "One",
            {{"R-7350", Entry::volume}},
            R"({"present":true,"path":"{root}/R-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{
            "LowerCase",
            {{"r-7350", Entry::volume}},
            R"({"present":true,"path":"{root}/r-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{
            "BlanksAroundAreKeptInThePath",
            {{"  R-7350 ", Entry::volume}},
            R"({"present":true,"path":"{root}/  R-7350 ","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{"UnicodeWhiteSpaceAround",
                      {{"\u00A0R-7350\u3000", Entry::volume}},
                      R"({"present":true,"path":"{root}/)"
                      "\u00A0R-7350\u3000"
                      R"(","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{
            "SecondDriveNameWithNumberDoesNotMatch",
            {{"R-7350 1", Entry::volume}, {"R-7350", Entry::volume}},
            R"({"present":true,"path":"{root}/R-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{
            "OnlyAsciiLettersFold", {{"R\u20117350", Entry::volume}, {"R-7350\xff", Entry::volume}}, kNone},
        DiscoveryCase{"PlainFileIgnored", {{"R-7350", Entry::plain_file}}, kNone},
        DiscoveryCase{"LeftoverFolderIsNotTheDrive", {{"R-7350", Entry::leftover_folder}}, kNone},
        DiscoveryCase{
            "LeftoverFolderBesideTheDrive",
            {{"R-7350", Entry::leftover_folder}, {"r-7350", Entry::volume}},
            R"({"present":true,"path":"{root}/r-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{
            "BindMountedFolderCounts",
            {{"R-7350", Entry::bind_mounted_folder}},
            R"({"present":true,"path":"{root}/R-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{
            "LinkToMountedDriveCounts",
            {{"R-7350", Entry::link_to_volume}},
            R"({"present":true,"path":"{root}/R-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{"LinkToLeftoverFolderIgnored", {{"R-7350", Entry::link_to_directory}}, kNone},
        DiscoveryCase{"LinkToFileOrNothingIgnored",
                      {{"R-7350", Entry::link_to_file}, {"r-7350", Entry::dangling_link}},
                      kNone},
        DiscoveryCase{"TwoDrives",
                      {{"R-7350", Entry::volume}, {"r-7350 ", Entry::volume}},
                      R"({"present":false,"path":null,"label":"R-7350","matchCount":2,"ambiguous":true})"}),
    [](const auto& info) { return info.param.title; });

TEST_F(MountedVolumes, MissingMountRootFindsNothing) {
  // Two roots that cannot be searched: the first does not exist, and the next line makes the
  // second a plain file. Neither is an error; both count as holding no drive.
  const VolumeHost missing = linux_host({root_ / "absent", scratch_->path() / "mounts" / "not-a-dir"});
  fixtures::write_file(root_ / "not-a-dir", "x");
  const auto info = find_device_volume("r7350", missing);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(to_json(info.value()).dump(), kNone);
}

TEST_F(MountedVolumes, RootsAreSearchedInOrderAndAllCount) {
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  // The second root's drive is mounted first, so the expected order is not the order of mounting.
  scratch_->mount_tmpfs(second / "R-7350");
  scratch_->mount_tmpfs(first / "r-7350");
  // The absent root in front must be passed over without ending the search of the others.
  const std::vector<fs::path> roots{root_ / "absent", first, second};
  EXPECT_THAT(find_all_matching_volumes("R-7350", linux_host(roots)),
              ElementsAre(first / "r-7350", second / "R-7350"));

  const auto info = find_device_volume("r7350", linux_host(roots));
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->match_count, 2u);
  EXPECT_TRUE(info->ambiguous);
}

// A second logger model, in this test only: the drive search goes by the label the host's table gives
// the id, so a model the shipped table does not hold is refused there and found here.
constexpr Device second_models[] = {{.id = "r7350", .label = "R-7350"}, {.id = "r9000", .label = "R-9000"}};

TEST_F(MountedVolumes, EachModelOfTheTableIsFoundByItsOwnLabel) {
  mount_volume("R-9000");
  mount_volume("R-7350");
  // The device table is replaced while this is still a plain Host; the commands then get it as a
  // VolumeHost. Both drives are mounted, so each lookup has a wrong one it could answer with.
  Host two_models = linux_host({root_});
  two_models.devices = second_models;
  const VolumeHost host(std::move(two_models));

  const auto found = find_device_volume("r9000", host);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(
      to_json(found.value()).dump(),
      replace_all(
          R"({"present":true,"path":"{root}/R-9000","label":"R-9000","matchCount":1,"ambiguous":false})",
          "{root}", root_.string()));
  const auto drives = list_device_drives("r9000", host);
  ASSERT_TRUE(drives) << drives.error();
  ASSERT_EQ(drives->size(), 1u);
  EXPECT_EQ(drives->front().path, (root_ / "R-9000").string());
  EXPECT_EQ(find_device_volume("r7350", host)->path, (root_ / "R-7350").string());

  // The same mounts seen through the shipped table: the id is refused although a drive with the
  // name R-9000 is there.
  const auto shipped = find_device_volume("r9000", linux_host({root_}));
  ASSERT_FALSE(shipped);
  EXPECT_EQ(shipped.error(), "Unsupported device id for volume detection: r9000");
}

TEST_F(MountedVolumes, PathWithInvalidUtf8IsReportedWithReplacementCharacter) {
  const fs::path odd_root = root_ / "odd\xff";
  scratch_->mount_tmpfs(odd_root / "R-7350");
  const auto info = find_device_volume("r7350", linux_host({odd_root}));
  ASSERT_TRUE(info) << info.error();
  // The drive is found by its raw bytes, but the path in the answer is text and has U+FFFD where
  // the byte 0xFF was. Such a text no longer spells the folder's name on disk.
  EXPECT_EQ(info->path, root_.string() + "/odd\uFFFD/R-7350");
}

// --- Unsupported device ids: every device command, nothing touched --------------------------------------

class UnsupportedDeviceId : public MountedVolumes, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnsupportedDeviceId, IsRefusedByEveryDeviceCommandBeforeAnythingIsTouched) {
  // A drive with the right label is mounted, so nothing but the id can be the reason for the
  // refusals below.
  const fs::path volume = mount_volume("R-7350");
  // A NUL in the id is shown as a backslash and a zero, so the last parameter reads r7350\0 in the
  // sentence. The search string is built by count, because the literal "\0" would convert to an
  // empty string, which replace_all cannot take.
  const std::string expected =
      "Unsupported device id for volume detection: " + replace_all(GetParam(), std::string(1, '\0'), "\\0");
  const auto found = find_device_volume(GetParam(), host());
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error(), expected);
  const auto written = write_config_to_device(GetParam(), "text", host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), expected);
  const auto ejected = eject_device_volume(GetParam(), host());
  ASSERT_FALSE(ejected);
  EXPECT_EQ(ejected.error(), expected);
  EXPECT_THAT(listing(volume), IsEmpty());
}

// Near misses of the id r7350. Ids are compared exactly, without the case folding and trimming
// that drive names get, and the label is not an id either.
INSTANTIATE_TEST_SUITE_P(Volume, UnsupportedDeviceId,
                         ::testing::Values("R7350", "r7350 ", "", "R-7350", std::string("r7350\0", 6)));

// --- Writing CONFIG.TXT --------------------------------------------------------------------------------

class Writing : public MountedVolumes {};

TEST_F(Writing, ReplacesConfigWholeAndLeavesNoTemp) {
  const fs::path volume = mount_volume("R-7350");
  // Longer than the new text, so writing over it without cutting the file would leave a tail
  // behind.
  fixtures::write_file(volume / "CONFIG.TXT", "an older and much longer configuration text\n");
  // The umask takes part in the mode of a new file, so it is set to a known value for the call. It
  // belongs to the whole process and is put back before an assertion can leave the test.
  const mode_t old_mask = ::umask(022);
  const auto written = write_config_to_device("r7350", "[SETTINGS]\nTimeZone=0\n", host());
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "[SETTINGS]\nTimeZone=0\n");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
  EXPECT_EQ(fs::status(volume / "CONFIG.TXT").permissions(), fs::perms(0644));
}

TEST_F(Writing, StaleTempIsOverwrittenThenMoved) {
  const fs::path volume = mount_volume(" r-7350");
  // At 5000 bytes the leftover is far longer than the new text, so a temp that was reused without
  // being emptied would show in CONFIG.TXT.
  fixtures::write_file(volume / "CONFIG.TXT.tmp", std::string(5000, 'z'));
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "new\n");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

// A leftover temp is never written into: it may be another name of a file on the drive, and it keeps
// whatever permissions it was left with.
TEST_F(Writing, StaleTempIsReplacedByANewFile) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT.tmp", "left over\n");
  // 0600 differs from the 0644 expected of a new file under umask 022, so the final mode tells a
  // new file from a reused one.
  fs::permissions(volume / "CONFIG.TXT.tmp", fs::perms(0600));
  const mode_t old_mask = ::umask(022);
  const auto written = write_config_to_device("r7350", "new\n", host());
  ::umask(old_mask);
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "new\n");
  EXPECT_EQ(fs::status(volume / "CONFIG.TXT").permissions(), fs::perms(0644));
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

TEST_F(Writing, StoresTheTextByteForByte) {
  const fs::path volume = mount_volume("R-7350");
  // CRLF, a missing last newline, an empty text, a byte order mark and letters outside ASCII: a
  // write that tidied text would change one of them. The drive stays mounted, so each text
  // replaces the one before, and the empty one has to leave an empty file.
  for (const std::string text : {"[SETTINGS]\r\nTimeZone=0\r\n", "[SETTINGS]\nTimeZone=0", "",
                                 "\xEF\xBB\xBF[SETTINGS]\n\n", "Name=Émile\u2014\n"}) {
    const auto written = write_config_to_device("r7350", text, host());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), text);
  }
}

TEST_F(Writing, ReadOnlyVolumeFailsAndCreatesNothing) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  // The old file must be written before this; afterwards the volume takes nothing, not even the
  // temp.
  fixtures::remount_read_only(volume);
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Read-only file system (os error 30)");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
}

// Fills the file system that holds `path` to its last byte with the file `path`.
void fill_to_the_last_byte(const fs::path& path) {
  // O_EXCL makes an existing file an error, so the file holds nothing but what is written here. A
  // failed ASSERT in this helper ends the helper and not the test that called it.
  const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  ASSERT_TRUE(fd) << std::strerror(errno);
  const std::string block(4096, 'f');
  // Each size is written until a write fails or falls short, and then halved: 4096, 2048 and so on
  // down to 1. A single large size could stop while a few bytes were still free.
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (::write(fd.get(), block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  // This errno comes from the last attempt, made with one byte. Another value would mean that
  // something other than a full drive ended the loop.
  ASSERT_EQ(errno, ENOSPC);
}

// A full drive still takes the new, empty temp; the write fails and leaves only what was there.
TEST_F(Writing, FullVolumeFailsAndKeepsConfigAndNothingElse) {
  struct Case {
    std::string title;
    bool filled;  // else the text is larger than the room left
  };
  for (const Case& c : {Case{"text larger than the room", false}, Case{"filled to the last byte", true}}) {
    SCOPED_TRACE(c.title);
    // In the first case 64 KiB of text meet a drive of 16 KiB, so some of it may be taken before
    // the write fails. In the second a text of 100 bytes meets a drive with no room at all.
    const fs::path volume = mount_volume("R-7350", c.filled ? "size=1m" : "size=16k");
    fixtures::write_file(volume / "CONFIG.TXT", "old\n");
    std::vector<std::string> before = {"CONFIG.TXT"};
    if (c.filled) {
      fill_to_the_last_byte(volume / "TRACK.GPX");
      before.push_back("TRACK.GPX");
    }
    const auto written =
        write_config_to_device("r7350", std::string(c.filled ? 100 : 64 * 1024, 'x'), host());
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No space left on device (os error 28)");
    EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
    EXPECT_EQ(listing(volume), before);
    // The next round mounts at the same place. Without this the new drive would be stacked on the
    // old one.
    ASSERT_EQ(::umount(volume.c_str()), 0);
  }
}

// A stale temp that is no file is taken away; one that cannot be (a folder with files) stops the write.
TEST_F(Writing, TempThatCannotBeClearedFailsWithTheSystemText) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  fs::create_directory(volume / "CONFIG.TXT.tmp");
  // The file inside makes the removal fail with ENOTEMPTY. It has to survive, so clearing the temp
  // may not delete a folder's contents.
  fixtures::write_file(volume / "CONFIG.TXT.tmp" / "inside", "x");
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(written);
  EXPECT_EQ(
      written.error(),
      "CONFIG.TXT.tmp on the drive is not a plain file and could not be removed: Directory not empty (os "
      "error 39)");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT.tmp" / "inside"), "x");
}

TEST_F(Writing, RefusedRenameFallsBackToWritingInPlace) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "an old text\n");
  // A mount point cannot be renamed over (EBUSY), but the file under it can be written.
  fixtures::bind_mount(volume / "CONFIG.TXT", volume / "CONFIG.TXT");
  const auto written = write_config_to_device("r7350", "new\r\n", host());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "new\r\n");
  // The refused rename leaves the temp where it was, so the fallback has to remove it itself.
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

TEST_F(Writing, FailedFallbackReportsItsErrorAndRemovesTheTemp) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  fixtures::bind_mount(volume / "CONFIG.TXT", volume / "CONFIG.TXT");
  // Only the mount over CONFIG.TXT becomes read-only, so the temp can still be created beside it.
  // The rename is refused first, then writing in place fails, and the sentence expected below
  // belongs to that second failure and not to the rename's EBUSY.
  fixtures::remount_bind_read_only(volume / "CONFIG.TXT");
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Read-only file system (os error 30)");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

// Another writer's turn, held as a writer of this program holds it (an flock on the drive's folder, on
// a descriptor of its own), while its temp is being written: the write waits a few seconds, then gives
// up with a sentence and takes nothing away. Once the other is done its temp is a leftover.
TEST_F(Writing, WhileAnotherWriterHoldsTheLoggerTheWriteGivesUpAndTouchesNothing) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  fixtures::write_file(volume / "CONFIG.TXT.tmp", "being written by the other\n");
  const UniqueFd other(::open(volume.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(other);
  // An flock belongs to the open file description, so this lock stands against a descriptor the
  // command opens itself, even in the same process. LOCK_NB makes a lock that is already taken
  // fail the test at once instead of blocking it.
  ASSERT_EQ(::flock(other.get(), LOCK_EX | LOCK_NB), 0) << std::strerror(errno);

  const auto waited = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), "Another program is writing to this R-7350; try again when it is done.");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT.tmp"), "being written by the other\n");

  ASSERT_EQ(::flock(other.get(), LOCK_UN), 0);
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "new\n");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

TEST_F(Writing, NoDriveOrTwoDrivesTouchNothing) {
  const auto none = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNotFound);

  const fs::path first = mount_volume("R-7350");
  const fs::path second = mount_volume("r-7350");
  // Both names match the label once case is ignored. The write has to stop before it touches
  // either drive, so both listings must be empty.
  const auto two = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), kMultiple);
  EXPECT_THAT(listing(first), IsEmpty());
  EXPECT_THAT(listing(second), IsEmpty());
}

TEST_F(Writing, LeftoverFolderIsNeverWrittenToNorEjected) {
  const fs::path leftover = root_ / "R-7350";
  // An ordinary folder in the mount root takes files like any other. A write that accepted it
  // would report success while the logger got nothing.
  fs::create_directory(leftover);
  const auto alone = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error(), kNotFound);
  const auto ejected = eject_device_volume("r7350", host());
  ASSERT_FALSE(ejected);
  EXPECT_EQ(ejected.error(), "R-7350 is not currently mounted.");

  // With a real drive beside it, the folder must not count as a second match either, or this write
  // would be refused as ambiguous.
  const fs::path drive = mount_volume(" r-7350");
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), "new\n");
  EXPECT_THAT(listing(leftover), IsEmpty());
}

// A bind mount of a folder keeps its file system's device: only its mount tells it is a drive.
TEST_F(Writing, BindMountedDriveIsWrittenTo) {
  const fs::path folder = scratch_->path() / "folder";
  fs::create_directory(folder);
  fs::create_directory(root_ / "R-7350");
  fixtures::bind_mount(folder, root_ / "R-7350");
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_TRUE(written) << written.error();
  // Read through the source folder, which shows that the bytes went through the mount and not into
  // the folder beneath it.
  EXPECT_EQ(fixtures::read_file(folder / "CONFIG.TXT"), "new\n");
  EXPECT_THAT(listing(folder), ElementsAre("CONFIG.TXT"));
}

// An overlay's files report the device of the layer they live on, not the overlay's own; the lower
// layer sits on a file system of its own so that the layers differ, as they do on a real system.
TEST_F(Writing, OverlayDriveIsWrittenTo) {
  const fs::path lower_drive = scratch_->path() / "lower-drive";
  // The upper and work folders have to share one file system, as overlayfs demands, so both stay
  // on the scratch tmpfs and only the lower layer gets its own.
  scratch_->mount_tmpfs(lower_drive);
  const fs::path lower = lower_drive / "lower";
  const fs::path upper = scratch_->path() / "upper";
  const fs::path work = scratch_->path() / "work";
  for (const auto& folder : {lower, upper, work}) fs::create_directories(folder);
  fixtures::write_file(lower / "CONFIG.TXT", "an older text from the lower layer\n");
  const fs::path drive = root_ / "R-7350";
  fs::create_directory(drive);
  // With xino on, the overlay could report one device for all its files, and the difference this
  // test is about would not arise.
  const std::string options = "lowerdir=" + lower.string() + ",upperdir=" + upper.string() +
                              ",workdir=" + work.string() + ",xino=off";
  if (::mount("overlay", drive.c_str(), "overlay", 0, options.c_str()) != 0) {
    GTEST_SKIP() << "An overlay cannot be mounted here: " << std::strerror(errno);
  }
  // The first write meets a CONFIG.TXT that lives in the lower layer, the second one that the
  // first write has put into the upper layer.
  for (const std::string text : {"first\n", "second\n"}) {
    const auto written = write_config_to_device("r7350", text, host());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), text);
    EXPECT_THAT(listing(drive), ElementsAre("CONFIG.TXT"));
  }
}

// Opens the file relative to a folder descriptor and not by path, so it also reaches a drive that
// has been detached from the tree and lives on through that descriptor. Answers nothing when the
// file cannot be opened; a file that is there but empty gives an empty string.
std::optional<std::string> read_at(int folder, const char* name) {
  const UniqueFd fd(::openat(folder, name, O_RDONLY | O_CLOEXEC));
  if (!fd) return std::nullopt;
  std::string bytes;
  char buffer[256];
  ssize_t count = 0;
  while ((count = ::read(fd.get(), buffer, sizeof buffer)) > 0) bytes.append(buffer, count);
  return bytes;
}

// A drive detached between the search and the write leaves its empty mount point behind on the
// computer's own disk. One thread mounts a drive and detaches it, over and over, while the test writes:
// a write may fail, but one that answers success must have reached a drive, and the mount point stays
// empty.
TEST_F(Writing, DriveDetachedDuringTheWriteIsNeverMistakenForItsMountPoint) {
  const fs::path place = root_ / "R-7350";
  fs::create_directory(place);
  std::mutex lock;
  // Shared with the mounter thread and guarded by `lock`. An open root keeps a detached tmpfs
  // alive, so what was written to it can still be read.
  std::vector<UniqueFd> drives;  // the root of every drive mounted so far, oldest first
  std::string mount_problem;
  std::atomic<bool> stop{false};
  std::thread mounter([&] {
    // The fixed seed gives the same series of pauses in each run, between 0 and 299 microseconds,
    // though the threads still interleave differently.
    std::minstd_rand random(7350);
    const auto pause = [&] { std::this_thread::sleep_for(std::chrono::microseconds(random() % 300)); };
    while (!stop) {
      {
        // Mounting and noting the descriptor are one step under the lock. Otherwise a write could
        // succeed on the new drive and the check below could run before that drive was in the
        // list, and count the text as lost.
        std::lock_guard guard(lock);
        if (::mount("tmpfs", place.c_str(), "tmpfs", 0, "size=64k") != 0) {
          mount_problem = std::strerror(errno);
          return;
        }
        drives.emplace_back(::open(place.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      }
      // This pause leaves the drive mounted and the one after the detach leaves the bare mount
      // point, so a write can begin in one state and end in the other.
      pause();
      ::umount2(place.c_str(), MNT_DETACH);
      pause();
    }
  });

  int successes = 0;
  std::vector<std::string> lost;
  // The loop ends after 2000 rounds or ten seconds, whichever comes first, so a slow machine makes
  // fewer writes instead of a very long test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < deadline; ++i) {
    {
      // Only the newest drive can still be mounted; the older ones are out of reach of every later write.
      std::lock_guard guard(lock);
      if (drives.size() > 1) drives.erase(drives.begin(), drives.end() - 1);
    }
    // The round's number makes each text different: round 7 writes RATE=7, so a match in the check
    // below cannot come from an earlier write.
    const std::string text = "[LOG]\nRATE=" + std::to_string(i) + "\n";
    if (!write_config_to_device("r7350", text, host())) continue;
    ++successes;
    std::lock_guard guard(lock);
    if (std::none_of(drives.begin(), drives.end(),
                     [&](const UniqueFd& drive) { return read_at(drive.get(), "CONFIG.TXT") == text; })) {
      lost.push_back(text);
    }
  }
  // Must come before the join, or the mounter would not end. It looks at the flag only after a
  // detach, so a normal end leaves the mount point bare for the listing below.
  stop = true;
  mounter.join();

  ASSERT_EQ(mount_problem, "");
  // If no write had succeeded, the list of lost texts would be empty without having shown
  // anything.
  EXPECT_GT(successes, 0) << "no write found the drive mounted";
  EXPECT_THAT(lost, IsEmpty()) << "of " << successes << " successful writes";
  EXPECT_THAT(listing(place), IsEmpty());
}

TEST_F(Writing, TextWithNulIsRefusedBeforeAnythingIsTouched) {
  const fs::path volume = mount_volume("R-7350");
  // The length is given because a plain literal would end at the NUL: 11 bytes for the header and
  // its newline, then the NUL and the x make 13.
  const auto written = write_config_to_device("r7350", std::string("[SETTINGS]\n\0x", 13), host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            "The configuration text contains a NUL character, which CONFIG.TXT cannot hold.");
  EXPECT_THAT(listing(volume), IsEmpty());
}

// --- The host seam: what a host supplies is what the commands use ----------------------------------------

// The flushes of a write, as the host saw them: "file" or "folder" per call.
struct FlushLog {
  std::vector<std::string> kinds;
};

// Each flush is logged as "<which flush>(<what it was given>)".
Host host_with_flush(const fs::path& root, FlushLog& log, std::optional<std::string> refuse_file) {
  // The kind is asked of the descriptor itself with fstat, so a folder handed to the flush for
  // files would be logged as full_flush(folder). A descriptor that fstat refuses is logged as a
  // file.
  const auto logged = [&log](const char* flush, int fd) {
    struct stat status {};
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    log.kinds.push_back(std::string(flush) + (folder ? "(folder)" : "(file)"));
  };
  // Everything but the two flushes stays as on the Linux host. The closures refer to the caller's
  // log, which therefore has to outlive the host, while the refusal text is copied into them.
  Host host = linux_host({root});
  host.full_flush = [logged, refuse_file](int fd) -> Status {
    // Logged before the refusal, so that a flush that fails is still seen in the log.
    logged("full_flush", fd);
    if (refuse_file) return fail(*refuse_file);
    return flush_file(fd);
  };
  host.full_flush_folder = [logged](int fd) -> Status {
    logged("full_flush_folder", fd);
    return fsync_directory(fd);
  };
  return host;
}

TEST_F(MountedVolumes, WriteFlushesTheFileThenTheFolderThroughTheHost) {
  const fs::path volume = mount_volume("R-7350");
  FlushLog log;
  const auto written = write_config_to_device("r7350", "new\n", host_with_flush(root_, log, std::nullopt));
  ASSERT_TRUE(written) << written.error();
  // The contents have to be on the drive before the folder entry that names them. In the other
  // order, a drive pulled out in between could hold the name without its text.
  EXPECT_THAT(log.kinds, ElementsAre("full_flush(file)", "full_flush_folder(folder)"));
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "new\n");
}

TEST_F(MountedVolumes, HostsFailedFlushFailsTheWriteWithItsSentenceAndKeepsTheConfig) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  FlushLog log;
  const auto written =
      write_config_to_device("r7350", "new\n", host_with_flush(root_, log, "The drive did not flush."));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "The drive did not flush.");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
  // A refused flush of the file ends the write: no folder flush follows, and the old text is not
  // replaced.
  EXPECT_THAT(log.kinds, ElementsAre("full_flush(file)"));
}

// A drive source that knows the drive before it is mounted, as one reading UDisks2's objects does.
class UnmountedDriveSource : public MountedVolumes {
 protected:
  // The source answers one drive, whose mount point is whatever mounted_ holds at that moment:
  // none at first, and the path once the mount step has run. The functions use the fixture's
  // members, so the host must not outlive the test.
  Host source_host(bool can_mount) {
    Host host = linux_host({root_});
    host.list_drives = [this](const Host&, std::string_view label) {
      labels_asked_.emplace_back(label);
      return std::vector<FoundDrive>{{mounted_, kObject}};
    };
    // A null function is how a host says that it has no mount step; the commands have to check for
    // it before calling.
    host.mount = nullptr;
    if (can_mount) {
      host.mount = [this](const FoundDrive& drive) -> Expected<fs::path> {
        mount_requests_.push_back(drive.source_object);
        mounted_ = mount_volume("R-7350");
        return *mounted_;
      };
    }
    return host;
  }

  static constexpr const char* kObject = "/org/freedesktop/UDisks2/block_devices/sdz1";
  std::optional<fs::path> mounted_;
  // These two record what the commands asked for across the whole test, so a test can check the
  // number of requests as well as their contents.
  std::vector<std::string> labels_asked_;
  std::vector<std::string> mount_requests_;
};

TEST_F(UnmountedDriveSource, IsFoundWithoutAPathAndMountedByTheWrite) {
  const VolumeHost host = source_host(true);
  const auto found = find_device_volume("r7350", host);
  ASSERT_TRUE(found) << found.error();
  EXPECT_EQ(to_json(found.value()).dump(),
            R"({"present":true,"path":null,"label":"R-7350","matchCount":1,"ambiguous":false})");
  // Looking for the drive must not mount it; that is left to a command that needs its files.
  EXPECT_THAT(mount_requests_, IsEmpty());

  const auto written = write_config_to_device("r7350", "new\n", host);
  ASSERT_TRUE(written) << written.error();
  EXPECT_THAT(mount_requests_, ElementsAre(kObject));
  EXPECT_EQ(fixtures::read_file(root_ / "R-7350" / "CONFIG.TXT"), "new\n");
  // One request from the lookup and one from the write. The write does not search again after
  // mounting but goes on with the path the mount step answered. The source is asked for the label,
  // not the device id.
  EXPECT_THAT(labels_asked_, ElementsAre("R-7350", "R-7350"));
}

TEST_F(UnmountedDriveSource, WithoutAMountStepIsNotFoundForWritingNorMountedForEjecting) {
  const VolumeHost host = source_host(false);
  const auto written = write_config_to_device("r7350", "new\n", host);
  ASSERT_FALSE(written);
  // A drive that is known but has no path and no way to get one cannot take a file, so the write
  // reports it as not found, while the eject says that it is not mounted.
  EXPECT_EQ(written.error(), kNotFound);
  const auto ejected = eject_device_volume("r7350", host);
  ASSERT_FALSE(ejected);
  EXPECT_EQ(ejected.error(), "R-7350 is not currently mounted.");
  EXPECT_THAT(listing(root_), IsEmpty());
}

// --- Eject and reveal through fake programs on PATH ----------------------------------------------------

// A directory of fake programs, alone on PATH, each recording its arguments and ending with a set status.
class FakePrograms : public ::testing::Test {
 protected:
  // PATH is reduced to the test's own folder, so a program that was not added is really missing,
  // and the machine's own programs of the same name cannot be started by accident.
  void SetUp() override {
    bin_ = scratch_.path() / "bin";
    log_ = scratch_.path() / "calls.log";
    fs::create_directories(bin_);
    fixtures::write_file(log_, "");
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    ::setenv("PATH", bin_.c_str(), 1);
  }
  // A PATH that was not set before is removed again and not left behind as an empty value, which
  // would mean something else.
  void TearDown() override {
    if (saved_path_) {
      ::setenv("PATH", saved_path_->c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }

  // A key "name -R" sets the status of `name` when its first argument is "-R".
  void add_programs(const std::map<std::string, int>& statuses) {
    for (const auto& [key, status] : statuses) {
      // Such a key is no program of its own. It is looked up below, when the script for its name
      // is written.
      if (key.ends_with(" -R")) continue;
      std::string script =
          "#!/bin/sh\n{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;"
          " printf '\\n'; } >> '" +
          log_.string() + "'\n";
      // With {"open", 0} and {"open -R", 1} the script ends with 1 for "open -R path" and with 0
      // for "open path", so a first try can fail and a second succeed.
      if (const auto dash_r = statuses.find(key + " -R"); dash_r != statuses.end()) {
        script += "[ \"$1\" = -R ] && exit " + std::to_string(dash_r->second) + "\n";
      }
      script += "exit " + std::to_string(status) + "\n";
      fixtures::write_file(bin_ / key, script);
      fs::permissions(bin_ / key, fs::perms(0755));
    }
  }

  // One entry for each logged line, in the order of the calls. Text after the last newline would
  // be left out, but each script ends its record with one.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::string text = fixtures::read_file(log_);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  ScratchDir scratch_;
  fs::path bin_;
  fs::path log_;
  std::optional<std::string> saved_path_;
};

struct ProgramCase {
  std::string title;
  bool eject;        // eject the drive, or else reveal `path`
  std::string path;  // for reveal
  // Program name to exit status. A program that is not in the map does not exist on PATH, which is
  // a different failure from one that runs and ends with 1.
  std::map<std::string, int> programs;
  std::string error;               // empty: success
  std::vector<std::string> calls;  // "{volume}" stands for the drive's path

  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.title; }
};

class Programs : public FakePrograms, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(Programs, RunInOrderUntilOneSucceeds) {
  const ProgramCase& c = GetParam();
  const fs::path root = scratch_.path() / "mounts";
  // A plain folder is enough here: the macOS host takes it for a drive without asking for a mount,
  // so these tests need no private namespace.
  fs::create_directories(root / "R-7350");
  add_programs(c.programs);
  const VolumeHost host = macos_host({root});

  const Status result = c.eject ? eject_device_volume("r7350", host) : reveal_path(c.path, host);

  if (c.error.empty()) {
    EXPECT_TRUE(result) << result.error();
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  std::vector<std::string> expected;
  for (const auto& call : c.calls) {
    expected.push_back(replace_all(call, "{volume}", (root / "R-7350").string()));
  }
  // Compares the number and order of the calls too, so a second try after a success would be
  // noticed.
  EXPECT_EQ(calls(), expected);
}

constexpr const char* kEjectFailed = "Could not eject automatically. In Finder, eject the volume manually.";
constexpr const char* kRevealFailed = "Could not reveal path in Finder.";
// The system's sentence for a program that could not be started at all, as opposed to the two
// above for programs that ran and failed.
constexpr const char* kMissing = "No such file or directory (os error 2)";

// Reveal first runs open with -R and, if that fails, open with the path alone; its failure
// sentence comes only after both. In MacRevealDashPath a relative path that begins with a dash is
// passed as ./-R, because open would otherwise read it as an option and not as a path.
INSTANTIATE_TEST_SUITE_P(
    Volume, Programs,
    ::testing::Values(
        ProgramCase{"MacEject", true, "", {{"diskutil", 0}}, "", {"diskutil [eject] [{volume}]"}},
        ProgramCase{
            "MacEjectFails", true, "", {{"diskutil", 1}}, kEjectFailed, {"diskutil [eject] [{volume}]"}},
        ProgramCase{"MacEjectMissing", true, "", {}, kMissing, {}},
        ProgramCase{
            "MacReveal", false, "/Volumes/R-7350", {{"open", 0}}, "", {"open [-R] [/Volumes/R-7350]"}},
        ProgramCase{"MacRevealSecondTry",
                    false,
                    "/Volumes/R-7350",
                    {{"open", 0}, {"open -R", 1}},
                    "",
                    {"open [-R] [/Volumes/R-7350]", "open [/Volumes/R-7350]"}},
        ProgramCase{"MacRevealBothFail",
                    false,
                    "/Volumes/R-7350",
                    {{"open", 1}},
                    kRevealFailed,
                    {"open [-R] [/Volumes/R-7350]", "open [/Volumes/R-7350]"}},
        ProgramCase{"MacRevealMissing", false, "/Volumes/R-7350", {}, kMissing, {}},
        ProgramCase{"MacRevealDashPath",
                    false,
                    "-R",
                    {{"open", 1}},
                    kRevealFailed,
                    {"open [-R] [./-R]", "open [./-R]"}}),
    [](const auto& info) { return info.param.title; });

TEST_F(FakePrograms, EjectNeedsExactlyOneDriveAndRunsNothingOtherwise) {
  // The program is set to succeed, so an eject started by mistake would be seen both in the result
  // and in the log.
  add_programs({{"diskutil", 0}});
  const fs::path root = scratch_.path() / "mounts";
  fs::create_directories(root);
  const VolumeHost host = macos_host({root});

  const auto none = eject_device_volume("r7350", host);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "R-7350 is not currently mounted.");

  // The two names differ only in case, so they are two folders only where the temporary
  // directory's file system tells case apart.
  fs::create_directories(root / "R-7350");
  fs::create_directories(root / "r-7350");
  const auto two = eject_device_volume("r7350", host);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), kMultiple);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(FakePrograms, RevealRefusesPathWithNulAndRunsNothing) {
  add_programs({{"open", 0}});
  // 15 bytes of path, the NUL and two more characters make 18. Passed on as a C string the path
  // would end at the NUL, and the folder shown would not be the one that was named.
  const auto revealed = reveal_path(std::string("/Volumes/R-7350\0-x", 18), macos_host({}));
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error(), "The path contains a NUL character, which no file name can hold.");
  EXPECT_THAT(calls(), IsEmpty());
}

// --- Linux: eject and reveal through the desktop's services ---------------------------------------------

constexpr const char* kLinuxEjectFailed =
    "Could not eject automatically. In your file manager, eject the volume manually.";

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
 public:
  // The old value is copied before setenv, which may make the pointer from getenv invalid. An
  // empty optional records that the variable was not set.
  void set(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    // Goes backwards so that a variable set twice ends with its first value: changing A to B and
    // then to C saves A and B, and restoring B before A leaves A.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        ::unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(MountedVolumes, EjectWithNoUdisksAnsweringNamesTheFileManagerAndKeepsTheDrive) {
  const fs::path drive = mount_volume("R-7350");
  fixtures::write_file(drive / "CONFIG.TXT", "kept\n");
  ScopedEnvironment environment;
  // No socket exists at this address, so the connection fails at once and the machine's own disk
  // service is not asked to eject anything.
  environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (scratch_->path() / "no-bus").string());
  const auto ejected = eject_device_volume("r7350", host());
  ASSERT_FALSE(ejected);
  EXPECT_EQ(ejected.error(), kLinuxEjectFailed);
  EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), "kept\n");
  EXPECT_TRUE(find_device_volume("r7350", host())->present);
}

// Names of a mount root's entries (or labels) against the label: the quick rule for ASCII names answers
// as the full one (lossy UTF-8, Unicode white space trimmed) does, for each kind of name it could get
// wrong.
TEST(NameMatchesLabel, TheAsciiRuleAnswersAsTheUnicodeRule) {
  struct Case {
    std::string name;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"R-7350", true},
      {"r-7350", true},
      {" R-7350\t", true},
      {"\n\v\f\rR-7350  ", true},
      {"R-7350\x1f", false},  // the information separators are not white space
      {"\x1cR-7350", false},
      {"R-7350\x7f", false},
      {"R-73501", false},
      {"R-735", false},
      {"R 7350", false},
      {"R - 7350", false},
      {"", false},
      {"  \t ", false},
      {std::string("R-7350\0", 7), false},
      {"R-7350\xc2\xa0", true},      // no-break space
      {"\xe3\x80\x80R-7350", true},  // ideographic space
      {"R-7350\xc2\x85", true},      // next line
      {"R-7350\x85", false},         // a lone byte that is not UTF-8: U+FFFD, not white space
      {"\xa0R-7350", false},
      {"R-7350\xff", false},
      {"\xe2\x80\x8bR-7350", false},  // zero-width space is not white space
      {"\xef\xbc\xb2-7350", false},   // fullwidth R
      {"R\xe2\x80\x90"
       "7350",
       false},                   // hyphen U+2010
      {"\xc4\xb0-7350", false},  // capital I with dot: no ASCII folding
  };
  // Each name goes through the quick rule and the full one, so a name on which they differ is
  // caught. The second label has a blank, a tab and a lower-case letter, so trimming and folding
  // have to apply to the label as well as to the name.
  for (const std::string label : {"R-7350", " r-7350\t"}) {
    for (const auto& c : cases) {
      // PrintToString escapes the bytes, since names with a NUL or stray bytes would not be
      // readable in a failure message.
      SCOPED_TRACE(testing::PrintToString(c.name) + " against " + testing::PrintToString(label));
      EXPECT_EQ(name_matches_label(c.name, label), c.matches);
      EXPECT_EQ(detail::unicode_name_matches_label(c.name, label), c.matches);
    }
  }
  // A label that is not ASCII takes the full rule whatever the name.
  EXPECT_TRUE(name_matches_label("R-7350", "R-7350\xc2\xa0"));
  // Here the no-break space is followed by an x. It no longer stands at the end, so it is not
  // trimmed and the names differ.
  EXPECT_FALSE(name_matches_label("R-7350\xc2\xa0x", "R-7350\xc2\xa0"));
}

// --- The loggers: the disk service's and the mount roots', merged ----------------------------------------

FoundDrive service_drive(std::string device, std::vector<fs::path> mounts) {
  FoundDrive drive;
  drive.source_object = "/org/freedesktop/UDisks2/block_devices/" + device;
  drive.identity.device = "/dev/" + device;
  // The list is moved out of the parameter, so the next line has to read the drive's own copy. The
  // first mount point also becomes the drive's main one, and a drive without any keeps it empty.
  drive.mount_points = std::move(mounts);
  if (!drive.mount_points.empty()) drive.mount_point = drive.mount_points.front();
  return drive;
}

// A scan of the mount roots knows a path but no device, so the identity stays empty. The merge
// test tells the two sources apart by that.
FoundDrive roots_drive(const fs::path& path) { return {.mount_point = path, .mount_points = {path}}; }

struct MergeCase {
  std::string title;
  std::vector<FoundDrive> service;
  std::vector<FoundDrive> roots;
  std::vector<std::pair<std::string, std::string>> same;  // pairs of paths that lead to one mount
  std::vector<std::string> expected;                      // each drive's device, else its path

  friend void PrintTo(const MergeCase& c, std::ostream* out) { *out << c.title; }
};

class Merge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(Merge, CountsEachMountOnceServiceFirstByDeviceThenRootsByPath) {
  const auto& c = GetParam();
  // Stands in for the question to the file system, so the merge can be tested without mounts. It
  // answers alike whichever way round the two paths are given.
  const SamePlace same_place = [&](const fs::path& a, const fs::path& b) {
    return a == b || std::any_of(c.same.begin(), c.same.end(), [&](const auto& pair) {
             return (a == pair.first && b == pair.second) || (a == pair.second && b == pair.first);
           });
  };
  std::vector<std::string> merged;
  for (const auto& drive : merge_drive_lists(c.service, c.roots, same_place)) {
    // Drives built by service_drive have a device and are shown by it. The others come from
    // roots_drive, which sets the mount point, so the dereference has a value.
    merged.push_back(drive.identity.device ? *drive.identity.device : drive.mount_point->string());
  }
  EXPECT_EQ(merged, c.expected);
}

// The service's drives come first in the order of their devices, so sdb1 precedes sdc1 although it
// was given second; the roots' drives follow by path. A drive from the roots is dropped when its
// path is any of a service drive's mount points, not just the first. In
// LinkOrSecondMountOfOneFileSystemCountsOnce the paths differ, and only the answer that they are
// the same place makes them one.
INSTANTIATE_TEST_SUITE_P(
    Volume, Merge,
    ::testing::Values(MergeCase{"Nothing", {}, {}, {}, {}},
                      MergeCase{
                          "OnlyRoots", {}, {roots_drive("/m/b"), roots_drive("/m/a")}, {}, {"/m/a", "/m/b"}},
                      MergeCase{"OnlyServiceByDevice",
                                {service_drive("sdc1", {}), service_drive("sdb1", {"/m/R-7350"})},
                                {},
                                {},
                                {"/dev/sdb1", "/dev/sdc1"}},
                      MergeCase{"SameMountPointCountsOnce",
                                {service_drive("sdb1", {"/m/R-7350"})},
                                {roots_drive("/m/R-7350")},
                                {},
                                {"/dev/sdb1"}},
                      MergeCase{"SecondLoggerUnderAnotherNameIsOnlyTheServices",
                                {service_drive("sdb1", {"/m/R-7350"}), service_drive("sdc1", {"/m/R-73501"})},
                                {roots_drive("/m/R-7350")},
                                {},
                                {"/dev/sdb1", "/dev/sdc1"}},
                      MergeCase{"AnyMountPointOfTheServiceMatches",
                                {service_drive("sdb1", {"/elsewhere", "/m/R-7350"})},
                                {roots_drive("/m/R-7350")},
                                {},
                                {"/dev/sdb1"}},
                      MergeCase{"LinkOrSecondMountOfOneFileSystemCountsOnce",
                                {service_drive("sdb1", {"/run/media/u/R-7350"})},
                                {roots_drive("/media/R-7350")},
                                {{"/media/R-7350", "/run/media/u/R-7350"}},
                                {"/dev/sdb1"}},
                      MergeCase{"UnknownToTheServiceComesAfter",
                                {service_drive("sdb1", {})},
                                {roots_drive("/m/tmpfs/R-7350")},
                                {},
                                {"/dev/sdb1", "/m/tmpfs/R-7350"}}),
    [](const auto& info) { return info.param.title; });

// The second logger mounts as R-73501 beside R-7350: only the disk service's label shows it.
TEST_F(MountedVolumes, SecondLoggerMountedUnderAnotherNameMakesTheSearchAmbiguous) {
  const fs::path first = mount_volume("R-7350");
  const fs::path second = mount_volume("R-73501");
  Host host = linux_host({root_});
  // The made-up service knows both drives, while the scan of the roots finds only R-7350. That one
  // is the service's sdb1, so the merged list has two drives and not three.
  host.list_drives = [&](const Host& self, std::string_view label) {
    return merge_drive_lists({service_drive("sdb1", {first}), service_drive("sdc1", {second})},
                             scan_mount_roots(self, label), same_mounted_place);
  };
  const auto info = find_device_volume("r7350", host);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(to_json(info.value()).dump(),
            R"({"present":false,"path":null,"label":"R-7350","matchCount":2,"ambiguous":true})");
  const auto written = write_config_to_device("r7350", "new\n", host);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), kMultiple);
  EXPECT_FALSE(fixtures::exists(first / "CONFIG.TXT"));
  EXPECT_FALSE(fixtures::exists(second / "CONFIG.TXT"));
}

TEST_F(MountedVolumes, SameMountedPlaceFollowsLinksAndSecondMounts) {
  const fs::path drive = mount_volume("R-7350");
  const fs::path other = mount_volume("other");
  fs::create_symlink(drive, root_ / "link");
  const fs::path again = root_ / "again";
  fs::create_directories(again);
  fixtures::bind_mount(drive, again);
  // One file system is reached by its mount point, by a link and by a second mount, and all three
  // count as one place. A path that does not exist is answered with false and not with an error.
  EXPECT_TRUE(same_mounted_place(drive, root_ / "link"));
  EXPECT_TRUE(same_mounted_place(again, drive));
  EXPECT_FALSE(same_mounted_place(drive, other));
  EXPECT_FALSE(same_mounted_place(drive, root_ / "absent"));
}

// --- One logger of several, named by its mount point ------------------------------------------------------

std::string not_mounted_at(const std::string& path) {
  return "No R-7350 is mounted at " + path + ". Plug it in and wait until it appears, then try again.";
}

class OneOfSeveral : public MountedVolumes {};

TEST_F(OneOfSeveral, EachLoggerIsWrittenByItsPathAndNoOtherIsTouched) {
  // Both names match the label, so a write that goes by the device id alone would be refused as
  // ambiguous. Here the path decides.
  const fs::path first = mount_volume("R-7350");
  const fs::path second = mount_volume("r-7350 ");
  fixtures::write_file(second / "CONFIG.TXT", "old\n");

  const auto to_second = write_config_to_drive("r7350", second.string(), "second\n", host());
  ASSERT_TRUE(to_second) << to_second.error();
  EXPECT_EQ(fixtures::read_file(second / "CONFIG.TXT"), "second\n");
  EXPECT_THAT(listing(first), IsEmpty());
  EXPECT_THAT(listing(second), ElementsAre("CONFIG.TXT"));

  const auto to_first = write_config_to_drive("r7350", first.string(), "first\n", host());
  ASSERT_TRUE(to_first) << to_first.error();
  EXPECT_EQ(fixtures::read_file(first / "CONFIG.TXT"), "first\n");
  // The second logger still has its own text, so the later write went to the first one alone.
  EXPECT_EQ(fixtures::read_file(second / "CONFIG.TXT"), "second\n");
}

// The path comes from the page, which may be stale or wrong: only the text of a logger's mount point, as
// the listing answers it now, names a logger.
TEST_F(OneOfSeveral, APathThatIsNoMountedLoggerNowIsRefusedAndNothingIsWritten) {
  const fs::path logger = mount_volume("R-7350");
  const fs::path other = mount_volume("other");
  fs::create_directories(root_ / "folder");
  fs::create_symlink(logger, root_ / "link");
  // Mounted and then unmounted, so that its empty folder stays behind: a path that was right a
  // moment ago.
  const fs::path gone = mount_volume("r-7350");
  ASSERT_EQ(::umount(gone.c_str()), 0);

  // The link, the trailing slash and the "." in the middle would all lead to the logger if they
  // were opened. They are refused because the path has to equal the listed text; it is not
  // resolved first.
  for (const std::string& path :
       {other.string(), (root_ / "folder").string(), (root_ / "link").string(), gone.string(),
        logger.string() + "/", (root_ / "." / "R-7350").string(), std::string("R-7350"), std::string(),
        logger.string() + std::string("\0x", 2)}) {
    const auto written = write_config_to_drive("r7350", path, "new\n", host());
    ASSERT_FALSE(written) << path;
    EXPECT_EQ(written.error(), not_mounted_at(path)) << path;
  }
  EXPECT_THAT(listing(logger), IsEmpty());
  EXPECT_THAT(listing(other), IsEmpty());
  EXPECT_THAT(listing(root_ / "folder"), IsEmpty());
  EXPECT_THAT(listing(gone), IsEmpty());

  // The path is right in these last two calls, so the refusals come from the device id and from
  // the text.
  const auto unsupported = write_config_to_drive("R-7350", logger.string(), "new\n", host());
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "Unsupported device id for volume detection: R-7350");
  const auto nul = write_config_to_drive("r7350", logger.string(), std::string("a\0b", 3), host());
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "The configuration text contains a NUL character, which CONFIG.TXT cannot hold.");
  EXPECT_THAT(listing(logger), IsEmpty());
}

// Writing to each logger in turn: one that cannot be written fails with the single write's sentence, and
// the others are written all the same.
TEST_F(OneOfSeveral, AReadOnlyLoggerFailsWithItsSentenceAndTheOthersAreWritten) {
  const fs::path first = mount_volume("R-7350");
  const fs::path read_only = mount_volume("r-7350");
  const fs::path third = mount_volume(" R-7350");
  fixtures::remount_read_only(read_only);
  std::vector<std::string> outcomes;
  // The read-only logger is in the middle, so the third outcome shows that a failed write leaves
  // nothing behind that would stop the next.
  for (const auto& path : {first, read_only, third}) {
    const auto written = write_config_to_drive("r7350", path.string(), "new\n", host());
    outcomes.push_back(written ? "written" : written.error());
  }
  EXPECT_THAT(outcomes, ElementsAre("written", "Read-only file system (os error 30)", "written"));
  EXPECT_EQ(fixtures::read_file(first / "CONFIG.TXT"), "new\n");
  EXPECT_THAT(listing(read_only), IsEmpty());
  EXPECT_EQ(fixtures::read_file(third / "CONFIG.TXT"), "new\n");
}

// A logger the disk service knows but has not mounted has no path to name, and naming it never mounts it.
TEST_F(OneOfSeveral, AnUnmountedLoggerIsNeverMountedForIt) {
  bool mount_asked = false;
  Host host = linux_host({root_});
  host.list_drives = [](const Host&, std::string_view) {
    return std::vector<FoundDrive>{service_drive("sdb1", {})};
  };
  // Must not be called. If it were, the flag would show it, and the failure it answers would keep
  // the command from going on to a write.
  host.mount = [&](const FoundDrive&) -> Expected<fs::path> {
    mount_asked = true;
    return fail("never asked");
  };
  // The device name is no mount point, and an empty path must not be taken as equal to the mount
  // point this drive does not have.
  for (const std::string& path : {std::string("/dev/sdb1"), std::string()}) {
    const auto written = write_config_to_drive("r7350", path, "new\n", host);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), not_mounted_at(path));
  }
  EXPECT_FALSE(mount_asked);
}

// Mount points whose names differ only in bytes that are not UTF-8 read as one text: it names neither.
TEST_F(OneOfSeveral, AMountPointTextThatNamesTwoLoggersNamesNeither) {
  const fs::path first_root = root_ / "\xff";
  const fs::path second_root = root_ / "\xfe";
  const fs::path first = first_root / "R-7350";
  const fs::path second = second_root / "R-7350";
  scratch_->mount_tmpfs(first, "size=1m");
  scratch_->mount_tmpfs(second, "size=1m");
  const VolumeHost host = linux_host({first_root, second_root});
  // The bytes 0xFF and 0xFE both turn into U+FFFD, so the two listed paths are the same text.
  // Picking one of them could write to the wrong logger, which is why the write is refused.
  const std::string text = (root_ / "\xEF\xBF\xBD" / "R-7350").string();

  const auto listed = list_device_drives("r7350", host);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed.value().size(), 2u);
  EXPECT_EQ(listed.value()[0].path, text);
  EXPECT_EQ(listed.value()[1].path, text);
  const auto written = write_config_to_drive("r7350", text, "new\n", host);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), not_mounted_at(text));
  EXPECT_THAT(listing(first), IsEmpty());
  EXPECT_THAT(listing(second), IsEmpty());
}

TEST_F(OneOfSeveral, EjectTakesTheNamedLoggerOnlyAndRefusesAnyOtherPath) {
  const fs::path first = mount_volume("R-7350");
  const fs::path second = mount_volume("r-7350");
  std::vector<std::string> ejected;
  Host host = linux_host({root_});
  // Notes the path and answers success in place of the desktop's service, so the test sees which
  // drive was chosen without ejecting anything.
  host.eject = [&](const std::string& path) -> Status {
    ejected.push_back(path);
    return done;
  };
  const auto taken = eject_device_drive("r7350", second.string(), host);
  ASSERT_TRUE(taken) << taken.error();
  EXPECT_THAT(ejected, ElementsAre(second.string()));

  const std::string elsewhere = (root_ / "elsewhere").string();
  const auto refused = eject_device_drive("r7350", elsewhere, host);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), not_mounted_at(elsewhere));
  const auto unsupported = eject_device_drive("R-7350", first.string(), host);
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "Unsupported device id for volume detection: R-7350");
  // Still the one entry from the accepted call, so neither of the refused ones reached the host.
  EXPECT_THAT(ejected, ElementsAre(second.string()));
}

TEST(DriveRecord, JsonKeysInTheirOrderWithNullsForWhatIsNotKnown) {
  // The values are matched to the members by position, so a new member in the middle of
  // DriveRecord would shift them. The last three are canMount, canEject and readOnly; canMount
  // alone is false, so mixing it up with either of the others would show.
  DriveRecord known{
      "/media/u/R-7350", true, "/dev/sdb1", "Veltrana R-7350", "SN1", "A1B2-C3D4", 4096, false, true, true};
  EXPECT_EQ(to_json(known).dump(),
            R"({"path":"/media/u/R-7350","mounted":true,"device":"/dev/sdb1","driveName":"Veltrana R-7350",)"
            R"("serial":"SN1","fileSystemUuid":"A1B2-C3D4","size":4096,"canMount":false,"canEject":true,)"
            R"("readOnly":true})");
  EXPECT_EQ(to_json(DriveRecord{}).dump(),
            R"({"path":null,"mounted":false,"device":null,"driveName":null,"serial":null,)"
            R"("fileSystemUuid":null,"size":null,"canMount":false,"canEject":false,"readOnly":false})");
}

// The tmpfs loggers are not UDisks2's: with no bus answering, the mount roots alone list them.
class LoggersWithoutUdisks : public MountedVolumes {
 protected:
  void SetUp() override {
    MountedVolumes::SetUp();
    // When the base class has skipped the test, scratch_ is empty and the next line would read
    // through it.
    if (IsSkipped()) return;
    environment_.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + (scratch_->path() / "no-bus").string());
  }
  ScopedEnvironment environment_;
};

TEST_F(LoggersWithoutUdisks, AreListedFromTheMountRootsByPathWithoutIdentity) {
  mount_volume("r-7350 ");
  mount_volume("R-7350");
  mount_volume("other");
  const auto listed = list_device_drives("r7350", host());
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> json;
  for (const auto& record : listed.value()) json.push_back(to_json(record).dump());
  const auto expected = [&](const std::string& name) {
    return R"({"path":")" + (root_ / name).string() +
           R"(","mounted":true,"device":null,"driveName":null,"serial":null,"fileSystemUuid":null,)"
           R"("size":null,"canMount":false,"canEject":false,"readOnly":false})";
  };
  // The result is in the order of the paths, where "R" (0x52) comes before "r" (0x72), although
  // the lower-case drive was mounted first. The drive named `other` does not match the label and
  // is left out.
  EXPECT_THAT(json, ElementsAre(expected("R-7350"), expected("r-7350 ")));
  const auto unsupported = list_device_drives("R-7350", host());
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "Unsupported device id for volume detection: R-7350");
}

// A failed listing gives an empty list, and a drive without a mount point appears as "(none)", so
// both can be told from an ordinary record in a comparison.
std::vector<std::pair<std::string, bool>> read_only_by_path(
    const Expected<std::vector<DriveRecord>>& listed) {
  std::vector<std::pair<std::string, bool>> flags;
  if (!listed) return flags;
  for (const auto& record : listed.value())
    flags.emplace_back(record.path.value_or("(none)"), record.read_only);
  return flags;
}

// The mount's own flags tell a logger that cannot be written: mounted read-only, or bound read-only at a
// second place that is its mount point in the roots.
TEST_F(LoggersWithoutUdisks, ReadOnlyMountsAreToldFromWritableOnes) {
  const fs::path writable = mount_volume("R-7350");
  const fs::path read_only = mount_volume("r-7350");
  fixtures::remount_read_only(read_only);
  // This tmpfs stays writable at its first place. Only its second mount in the roots is read-only,
  // so the answer has to come from the flags of that mount and not from the file system behind it.
  const fs::path behind = scratch_->path() / "behind";
  scratch_->mount_tmpfs(behind);
  const fs::path bound = root_ / " R-7350";
  fs::create_directories(bound);
  fixtures::bind_mount(behind, bound);
  fixtures::remount_bind_read_only(bound);

  const auto listed = list_device_drives("r7350", host());
  ASSERT_TRUE(listed) << listed.error();
  // In the order of the paths the blank (0x20) comes before both letters, so the bound drive is
  // first and the read-only r-7350 is last, at index 2.
  EXPECT_THAT(read_only_by_path(listed),
              ElementsAre(std::pair{bound.string(), true}, std::pair{writable.string(), false},
                          std::pair{read_only.string(), true}));
  EXPECT_EQ(to_json(listed->at(2)).at("readOnly"), true);
}

// What the disk service says of the device counts whether it is mounted or not, and so does the mount.
TEST_F(LoggersWithoutUdisks, ReadOnlyIsWhatTheServiceSaysOrHowItIsMounted) {
  const fs::path writable = mount_volume("R-7350");
  const fs::path read_only = mount_volume("r-7350");
  fixtures::remount_read_only(read_only);
  struct Case {
    std::string device;
    std::vector<fs::path> mounts;
    bool service_says_read_only;
    bool expected;
  };
  // A drive is read-only if either the service or the mount says so: sdf1 is writable to the
  // service but mounted read-only, which gives true. The mount point of sdh1 does not exist, so
  // there are no flags to ask for and the service's answer stands.
  const Case cases[] = {
      {"sdb1", {}, false, false},
      {"sdc1", {}, true, true},
      {"sdd1", {writable}, false, false},
      {"sde1", {writable}, true, true},
      {"sdf1", {read_only}, false, true},
      {"sdg1", {read_only}, true, true},
      {"sdh1", {root_ / "gone"}, false, false},
  };
  Host host = linux_host({root_});
  host.list_drives = [&](const Host&, std::string_view) {
    std::vector<FoundDrive> drives;
    for (const auto& c : cases) {
      drives.push_back(service_drive(c.device, c.mounts));
      drives.back().read_only = c.service_says_read_only;
    }
    return drives;
  };
  const auto listed = list_device_drives("r7350", host);
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), std::size(cases));
  // Compared by position, which holds because the cases are written in the order of their device
  // names.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(listed->at(i).read_only, cases[i].expected) << cases[i].device;
  }
}

TEST_F(LoggersWithoutUdisks, MountRefusesADeviceThatIsNotALogger) {
  const fs::path drive = mount_volume("R-7350");
  // The first is a device that no listed logger has. The second is the logger's own mount point,
  // which is a path and not a device, so it is refused as well.
  for (const std::string& device : std::vector<std::string>{"/dev/sda1", (root_ / "R-7350").string()}) {
    const auto mounted = mount_device_drive("r7350", device, host());
    ASSERT_FALSE(mounted) << device;
    EXPECT_EQ(mounted.error(), device + " is not a drive labeled R-7350, so it was not mounted.");
  }
  // An empty name would leave the sentence without its subject.
  const auto unnamed = mount_device_drive("r7350", "", host());
  ASSERT_FALSE(unnamed);
  EXPECT_EQ(unnamed.error(), "No drive was named, so nothing was mounted.");
  EXPECT_THAT(listing(drive), IsEmpty());
}

TEST_F(LoggersWithoutUdisks, MountAnswersTheMountPointOfALoggerMountedMeanwhile) {
  const fs::path drive = mount_volume("R-7350");
  Host host = linux_host({root_});
  host.list_drives = [&](const Host&, std::string_view) {
    return std::vector<FoundDrive>{service_drive("sdb1", {drive})};
  };
  // The drive is listed as mounted already, so its path is the answer. The mount step would fail
  // if it were asked, and the success below shows that it was not needed.
  host.mount = [](const FoundDrive&) -> Expected<fs::path> { return fail("never asked"); };
  const auto mounted = mount_device_drive("r7350", "/dev/sdb1", host);
  ASSERT_TRUE(mounted) << mounted.error();
  EXPECT_EQ(mounted.value(), drive.string());
}

// Counts the watcher's calls and lets a test wait for the next one.
class CallCounter {
 public:
  // May run on another thread than the one that waits, so the count changes under the mutex and
  // the waiting thread is then woken.
  void operator()() {
    const std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  // Waits on the count and not on the wake-up itself, so a call that came before the wait began is
  // not missed: with one call made and seen = 0 it returns at once. After ten seconds without a
  // further call it returns false.
  bool wait_for_more_than(int seen) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return count_ > seen; });
  }
  int count() {
    const std::lock_guard lock(mutex_);
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int count_ = 0;
};

TEST_F(LoggersWithoutUdisks, WatchAnnouncesMountsAndNothingOnceStopped) {
  // Declared outside the block, so that the counter outlives the watch that calls it.
  CallCounter calls;
  {
    DriveWatch watch = watch_device_drives("r7350", host(), [&] { calls(); });
    ASSERT_TRUE(watch.active());
    mount_volume("R-7350");
    ASSERT_TRUE(calls.wait_for_more_than(0)) << "no announcement of a new mount";
    // Taken before the unmount, so an announcement that comes quickly is still counted as a new
    // one.
    const int seen = calls.count();
    ::umount2((root_ / "R-7350").c_str(), 0);
    ASSERT_TRUE(calls.wait_for_more_than(seen)) << "no announcement of an unmount";
  }
  // The watch was destroyed at the end of the block, so this count is final. The short sleep after
  // the next mount gives a wrong announcement time to arrive before the counts are compared.
  const int stopped_at = calls.count();
  mount_volume("R-7350");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(calls.count(), stopped_at);
  // An id that is not supported gives a watch that is not active, not an error to handle.
  EXPECT_FALSE(watch_device_drives("R-7350", host(), [&] { calls(); }).active());
}

// A system bus that hangs up on every connection at once, as a socket left by a bus that went does
// without the wait; it counts the connections made to it.
class HangUpBus {
 public:
  explicit HangUpBus(const fs::path& path)
      : path_(path), listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The field has a fixed size. At most one byte less than that is copied, so the zeroed rest
    // still ends the path.
    path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener_.get(), 16), 0);
    // Started only after bind and listen, so a client can connect as soon as the constructor has
    // returned.
    thread_ = std::thread([this] {
      while (true) {
        // The connection is closed when this variable goes at the end of each round, and that is
        // the hang-up. Once the listener has been shut down, accept fails and the thread returns.
        const UniqueFd connection(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection) return;
        ++connections_;
      }
    });
  }
  HangUpBus(const HangUpBus&) = delete;
  HangUpBus& operator=(const HangUpBus&) = delete;
  // Shutting the listener down wakes the thread that is blocked in accept. The descriptor is
  // closed only after the join, so its number cannot pass to another file while the thread still
  // uses it.
  ~HangUpBus() {
    ::shutdown(listener_.get(), SHUT_RDWR);
    thread_.join();
  }
  std::string address() const { return "unix:path=" + path_.string(); }
  // Each is counted before it is hung up on, so before the connecting side hears of it.
  int connections() const { return connections_.load(); }

 private:
  fs::path path_;
  UniqueFd listener_;
  std::atomic<int> connections_ = 0;
  std::thread thread_;
};

// A host that found no bus answering makes no connection at its next lookups, listings and ejects: a
// command-line run's never again, the window's not until it has rested (tens of seconds). Each lookup
// used to connect anew, a third of the time of a lookup where the computer has no bus.
TEST_F(MountedVolumes, AHostThatFoundNoBusConnectsNoMoreAtItsNextLookups) {
  const fs::path drive = mount_volume("R-7350");
  for (const auto tries : {DiskServiceTries::every_call, DiskServiceTries::until_unanswered}) {
    SCOPED_TRACE(tries == DiskServiceTries::every_call ? "every call" : "until unanswered");
    // Each round has a socket path of its own, because bind refuses a path that exists and the
    // first round leaves its socket behind. A new bus also starts counting at zero.
    HangUpBus bus(scratch_->path() / (tries == DiskServiceTries::every_call ? "window-bus" : "run-bus"));
    ScopedEnvironment environment;
    environment.set("DBUS_SYSTEM_BUS_ADDRESS", bus.address());
    // One host serves all the commands of the round, since it is the host that remembers the
    // missing bus. A call to host() for each command would connect anew.
    const VolumeHost host = linux_host({root_}, tries);
    for (int lookup = 0; lookup < 5; ++lookup) {
      const auto found = find_device_volume("r7350", host);
      ASSERT_TRUE(found) << found.error();
      EXPECT_EQ(found->path, drive.string());
    }
    const auto listed = list_device_drives("r7350", host);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 1u);
    const auto ejected = eject_device_volume("r7350", host);
    ASSERT_FALSE(ejected);
    EXPECT_EQ(ejected.error(), kLinuxEjectFailed);
    // Five lookups, one listing and one eject make seven commands, but one connection.
    EXPECT_EQ(bus.connections(), 1);
  }
}

// A system bus that accepts connections and never answers: nothing may wait on it for long.
TEST_F(MountedVolumes, BusThatNeverAnswersHoldsNoCommand) {
  const fs::path drive = mount_volume("R-7350");
  const fs::path socket_path = scratch_->path() / "silent-bus";
  // The socket listens but nothing accepts. The kernel completes a connection from the backlog all
  // the same, so the client believes it is connected and waits for an answer that does not come.
  const UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  ASSERT_TRUE(listener);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof(address.sun_path) - 1);
  ASSERT_EQ(::bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  ASSERT_EQ(::listen(listener.get(), 16), 0);
  ScopedEnvironment environment;
  environment.set("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + socket_path.string());

  const auto started = std::chrono::steady_clock::now();
  // Each command gets a host of its own, so none is spared the wait by what an earlier one found
  // out.
  const auto listed = list_device_drives("r7350", host());
  ASSERT_TRUE(listed) << listed.error();
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().path, drive.string());
  const auto ejected = eject_device_volume("r7350", host());
  ASSERT_FALSE(ejected);
  EXPECT_EQ(ejected.error(), kLinuxEjectFailed);
  // Stopping a watch still connecting ends its wait at once.
  {
    DriveWatch watch = watch_device_drives("r7350", host(), [] {});
  }
  // Well below GLib's own 25 s for a call without a timeout: our bound gave up, not GLib's.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_THAT(listing(drive), IsEmpty());
}

// With no file manager on the session bus, reveal starts the desktop's default handler for folders (here
// one of the test's own, chosen through the user's mimeapps.list) and does not wait for it.
TEST(LinuxReveal, WithoutAFileManagerOpensTheFolderWithTheDefaultHandler) {
  ScratchDir scratch;
  const fs::path applications = scratch.path() / "data" / "applications";
  const fs::path config = scratch.path() / "config";
  // The blank in the name would show a path that was split or left escaped on its way to the
  // handler.
  const fs::path folder = scratch.path() / "a folder";
  const fs::path opened = scratch.path() / "opened";
  fs::create_directories(applications);
  fs::create_directories(config);
  fs::create_directories(folder);
  const fs::path handler = scratch.path() / "handler";
  // The script writes to a second name and then moves the file into place. The test waits for
  // `opened` to exist and reads it straight away, so it must not appear before it is complete.
  fixtures::write_file(handler, "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened.string() + ".part'\nmv '" +
                                    opened.string() + ".part' '" + opened.string() + "'\n");
  fs::permissions(handler, fs::perms(0755));
  fixtures::write_file(applications / "veltrana-test-folders.desktop",
                       "[Desktop Entry]\nType=Application\nName=Folders\nExec=" + handler.string() +
                           " %u\nMimeType=inode/directory;\n");
  fixtures::write_file(config / "mimeapps.list",
                       "[Default Applications]\ninode/directory=veltrana-test-folders.desktop\n");
  ScopedEnvironment environment;
  // The data and config folders are replaced by the test's own, so the handler registered above is
  // found and the user's own settings are neither read nor changed.
  environment.set("XDG_DATA_HOME", (scratch.path() / "data").string());
  environment.set("XDG_CONFIG_HOME", config.string());
  environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (scratch.path() / "no-bus").string());

  const auto revealed = reveal_path(folder.string(), this_host());
  ASSERT_TRUE(revealed) << revealed.error();
  // The handler runs on its own after reveal_path has returned, so the test looks for its file up
  // to 200 times at 50 ms, about ten seconds in all.
  for (int i = 0; i < 200 && !fs::exists(opened); ++i) ::usleep(50'000);
  // GIO hands a local folder to the handler's %u as its path.
  EXPECT_EQ(fixtures::read_file(opened), folder.string());
}

// --- This host's values ----------------------------------------------------------------------------------

TEST(ThisHost, SearchesTheUdisksRootsOfTheUserFromThePasswordDatabase) {
  // Asks the password database by user number, as the test's name says, so a changed USER variable
  // does not alter the expected folders.
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const std::string name = user->pw_name;
  const VolumeHost host = this_host();
  // The order counts too, since roots are searched in turn. For a user named u it is /run/media/u,
  // /media/u and then /media.
  EXPECT_THAT(host.shape().mount_roots,
              ElementsAre(fs::path("/run/media/" + name), fs::path("/media/" + name), fs::path("/media")));
  EXPECT_EQ(host.shape().drive_rule, DriveRule::mounted_file_system);
}

// --- Reading the logger's files -------------------------------------------------------------------------

class ReadingFiles : public MountedVolumes {
 protected:
  // The command's answer as the page receives it, or its sentence.
  std::string read(const fs::path& drive) const {
    // Turns both the answer and the failure into one string, so a case needs a single expected
    // text whichever of the two it is about.
    const auto files = read_device_files("r7350", drive.string(), host());
    return files ? to_json(files.value()).dump() : files.error();
  }
};

TEST_F(ReadingFiles, AnswersEachFileWithItsTimeOrNullWhenAbsent) {
  struct Case {
    std::optional<std::string> config;
    std::optional<std::string> info;
    std::string answer;
  };
  // The two files get times one second apart, so an answer that mixed them up would differ. An
  // empty file is answered with an empty text, and only an absent one with null.
  const Case cases[] = {
      {"RATE=10\n", "FW=1.2\n",
       R"({"config":{"text":"RATE=10\n","modifiedAt":"1700000000"},"info":{"text":"FW=1.2\n","modifiedAt":"1700000001"}})"},
      {"RATE=10\n", std::nullopt, R"({"config":{"text":"RATE=10\n","modifiedAt":"1700000000"},"info":null})"},
      {std::nullopt, "", R"({"config":null,"info":{"text":"","modifiedAt":"1700000001"}})"},
      {std::nullopt, std::nullopt, R"({"config":null,"info":null})"},
  };
  for (const auto& c : cases) {
    const fs::path drive = mount_volume("R-7350");
    // Names the logger does not speak through are left alone.
    fixtures::write_file(drive / "CONFIG.TXT.tmp", "stale\n");
    if (c.config) {
      fixtures::write_file(drive / "CONFIG.TXT", *c.config);
      fixtures::set_mtime(drive / "CONFIG.TXT", 1700000000);
    }
    if (c.info) {
      fixtures::write_file(drive / "INFO.TXT", *c.info);
      fixtures::set_mtime(drive / "INFO.TXT", 1700000001);
    }
    EXPECT_EQ(read(drive), c.answer);
    // The next round mounts a new drive at the same place, so no file of this round can show up in
    // its answer.
    ASSERT_EQ(::umount(drive.c_str()), 0);
  }
}

TEST_F(ReadingFiles, TextThatIsNotUtf8IsShownWithReplacementCharacters) {
  const fs::path drive = mount_volume("R-7350");
  // The literal is split after \xff because a hexadecimal escape takes all the digits that follow,
  // and the 1 would become part of it.
  fixtures::write_file(drive / "INFO.TXT",
                       "FW=\xff"
                       "1\xC3\n");
  const auto files = read_device_files("r7350", drive.string(), host());
  ASSERT_TRUE(files) << files.error();
  ASSERT_TRUE(files->info);
  // The lone 0xFF and the 0xC3 that a newline cuts short each become one U+FFFD. The 1 and the
  // newline are kept.
  EXPECT_EQ(files->info->text,
            "FW=\xEF\xBF\xBD"
            "1\xEF\xBF\xBD\n");
}

// A file up to 64 KiB is read whole; one byte more and the file is refused, never cut to its start.
TEST_F(ReadingFiles, SizeBoundIsSixtyFourKibibytesAndALargerFileIsRefused) {
  const std::string too_large = "INFO.TXT on the drive is larger than 64 KiB, so it was not read.";
  struct Case {
    std::size_t size;
    bool read;
  };
  for (const Case& c : {Case{64 * 1024, true}, Case{64 * 1024 + 1, false}, Case{10 * 1024 * 1024, false}}) {
    // The default size of 1 MiB could not hold the largest file of 10 MiB. The first two cases lie
    // on either side of the limit: 65536 bytes are read, 65537 are refused.
    const fs::path drive = mount_volume("R-7350", "size=16m");
    fixtures::write_file(drive / "CONFIG.TXT", "RATE=1\n");
    fixtures::write_file(drive / "INFO.TXT", std::string(c.size, 'x'));
    const auto files = read_device_files("r7350", drive.string(), host());
    if (c.read) {
      ASSERT_TRUE(files) << files.error();
      EXPECT_EQ(files->info->text, std::string(c.size, 'x'));
    } else {
      ASSERT_FALSE(files) << c.size;
      EXPECT_EQ(files.error(), too_large) << c.size;
    }
    ASSERT_EQ(::umount(drive.c_str()), 0);
  }
}

// A drive can carry links, FIFOs, folders or other mounts where the files should be: each fails the whole
// read with a sentence that names the file, reads nothing through it and never waits on it.
TEST_F(ReadingFiles, WhatIsNoPlainFileOnTheDriveFailsTheReadWithItsSentence) {
  const fs::path outside = scratch_->path() / "outside";
  fs::create_directories(outside);
  fixtures::write_file(outside / "secret.txt", "secret\n");
  struct Case {
    std::string title;
    std::function<void(const fs::path& drive)> arrange;
    std::string answer;
  };
  const std::string link =
      "INFO.TXT on the drive is a symbolic link. Remove it from the drive, then try again.";
  // A link is refused even when its target is a readable file on the same drive, so the answer
  // does not depend on where it leads. The FIFO has no writer, and opening it in the ordinary way
  // would block.
  const Case cases[] = {
      {"LinkToAFileOnTheDrive", [](const fs::path& d) { fs::create_symlink("CONFIG.TXT", d / "INFO.TXT"); },
       link},
      {"LinkToAFileOutside",
       [&](const fs::path& d) { fs::create_symlink(outside / "secret.txt", d / "INFO.TXT"); }, link},
      {"Fifo", [](const fs::path& d) { ASSERT_EQ(::mkfifo((d / "INFO.TXT").c_str(), 0666), 0); },
       "INFO.TXT on the drive is not a plain file. Remove it from the drive, then try again."},
      {"ConfigIsAFolder",
       [](const fs::path& d) {
         // The loop has already written CONFIG.TXT as a plain file, which has to go before a
         // folder can take its name.
         fs::remove(d / "CONFIG.TXT");
         fs::create_directories(d / "CONFIG.TXT");
       },
       "CONFIG.TXT on the drive is not a plain file. Remove it from the drive, then try again."},
      {"FileOfAnotherFileSystemMountedOverIt",
       [&](const fs::path& d) {
         // A bind mount needs something to be mounted on, so an empty file is put there first.
         fixtures::write_file(d / "INFO.TXT", "");
         fixtures::bind_mount(outside / "secret.txt", d / "INFO.TXT");
       },
       "INFO.TXT on the drive is not a plain file. Remove it from the drive, then try again."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const fs::path drive = mount_volume("R-7350");
    fixtures::write_file(drive / "CONFIG.TXT", "RATE=1\n");
    c.arrange(drive);
    EXPECT_EQ(read(drive), c.answer);
    ::umount2((drive / "INFO.TXT").c_str(), MNT_DETACH);
    // The detach of INFO.TXT above fails in the cases where nothing is mounted on it, and its
    // result is ignored. The drive itself has to go, or the next case would find this one's files.
    ASSERT_EQ(::umount2(drive.c_str(), MNT_DETACH), 0);
  }
  EXPECT_EQ(fixtures::read_file(outside / "secret.txt"), "secret\n");
}

// Only the mount point of one of the device's mounted loggers, as the listing answers it now, is read.
TEST_F(ReadingFiles, APathThatIsNoMountedLoggerIsRefused) {
  const fs::path logger = mount_volume("R-7350");
  fixtures::write_file(logger / "CONFIG.TXT", "RATE=1\n");
  const fs::path other = mount_volume("other");
  fixtures::write_file(other / "CONFIG.TXT", "RATE=2\n");
  fs::create_directories(root_ / "folder");
  fixtures::write_file(root_ / "folder" / "CONFIG.TXT", "RATE=3\n");
  fs::create_symlink(logger, root_ / "link");
  // All but the empty path lead to a readable CONFIG.TXT, so a missing file cannot be the reason
  // for the refusal. As with writing, a link to the logger or a trailing slash is not the listed
  // text.
  for (const std::string& path : {other.string(), (root_ / "folder").string(), (root_ / "link").string(),
                                  logger.string() + "/", std::string()}) {
    const auto files = read_device_files("r7350", path, host());
    ASSERT_FALSE(files) << path;
    EXPECT_EQ(files.error(), not_mounted_at(path)) << path;
  }
  const auto unsupported = read_device_files("R-7350", logger.string(), host());
  ASSERT_FALSE(unsupported);
  EXPECT_EQ(unsupported.error(), "Unsupported device id for volume detection: R-7350");
}

}  // namespace
}  // namespace veltrana::volume
