#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "common/fixtures.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

namespace fs = std::filesystem;
using fixtures::ScratchDir;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kNotFound =
    "R-7350 not found. Plug in the device and wait until a drive named R-7350 appears.";
constexpr const char* kMultiple =
    "Multiple drives are labeled R-7350. Unplug the extras so only one remains, then try again.";

std::vector<std::string> listing(const fs::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Real tmpfs volumes under a mount root of the test's own, inside a private mount namespace.
class MountedVolumes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests mount tmpfs volumes and need a private mount namespace, which is not "
                      "available here: "
                   << *problem;
    }
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    root_ = scratch_->path() / "mounts";
    fs::create_directories(root_);
  }

  VolumeHost host() const { return VolumeHost{{root_}, linux_programs()}; }

  fs::path mount_volume(const std::string& name, const std::string& options = "size=1m") {
    const fs::path path = root_ / name;
    scratch_->mount_tmpfs(path, options);
    return path;
  }

  std::optional<ScratchDir> scratch_;
  fs::path root_;
};

// --- Discovery -----------------------------------------------------------------------------------------

enum class Entry { volume, plain_file, link_to_directory, link_to_file, dangling_link };

struct DiscoveryCase {
  std::string title;
  std::vector<std::pair<std::string, Entry>> entries;
  std::string expected;  // the VolumeInfo JSON, "{root}" standing for the mount root

  friend void PrintTo(const DiscoveryCase& c, std::ostream* out) { *out << c.title; }
};

class Discovery : public MountedVolumes, public ::testing::WithParamInterface<DiscoveryCase> {};

TEST_P(Discovery, FindsTheDriveByItsTrimmedCaseFoldedName) {
  const fs::path elsewhere = scratch_->path() / "elsewhere";
  fs::create_directories(elsewhere / "dir");
  fixtures::write_file(elsewhere / "file", "x");
  for (const auto& [name, kind] : GetParam().entries) {
    switch (kind) {
      case Entry::volume:
        mount_volume(name);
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
  const auto info = find_device_volume("r7350", host());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(to_json(info.value()).dump(), replace_all(GetParam().expected, "{root}", root_.string()));
}

constexpr const char* kNone =
    R"({"present":false,"path":null,"label":null,"matchCount":0,"ambiguous":false})";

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
        DiscoveryCase{
            "LinkToDirectoryCounts",
            {{"R-7350", Entry::link_to_directory}},
            R"({"present":true,"path":"{root}/R-7350","label":"R-7350","matchCount":1,"ambiguous":false})"},
        DiscoveryCase{"LinkToFileOrNothingIgnored",
                      {{"R-7350", Entry::link_to_file}, {"r-7350", Entry::dangling_link}},
                      kNone},
        DiscoveryCase{"TwoDrives",
                      {{"R-7350", Entry::volume}, {"r-7350 ", Entry::volume}},
                      R"({"present":false,"path":null,"label":"R-7350","matchCount":2,"ambiguous":true})"}),
    [](const auto& info) { return info.param.title; });

TEST_F(MountedVolumes, MissingMountRootFindsNothing) {
  const VolumeHost missing{{root_ / "absent", scratch_->path() / "mounts" / "not-a-dir"}, linux_programs()};
  fixtures::write_file(root_ / "not-a-dir", "x");
  const auto info = find_device_volume("r7350", missing);
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(to_json(info.value()).dump(), kNone);
}

TEST_F(MountedVolumes, RootsAreSearchedInOrderAndAllCount) {
  const fs::path first = root_ / "first";
  const fs::path second = root_ / "second";
  scratch_->mount_tmpfs(second / "R-7350");
  scratch_->mount_tmpfs(first / "r-7350");
  const std::vector<fs::path> roots{root_ / "absent", first, second};
  EXPECT_THAT(find_all_matching_volumes("R-7350", roots), ElementsAre(first / "r-7350", second / "R-7350"));

  const auto info = find_device_volume("r7350", VolumeHost{roots, linux_programs()});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->match_count, 2u);
  EXPECT_TRUE(info->ambiguous);
}

TEST_F(MountedVolumes, PathWithInvalidUtf8IsReportedWithReplacementCharacter) {
  const fs::path odd_root = root_ / "odd\xff";
  scratch_->mount_tmpfs(odd_root / "R-7350");
  const auto info = find_device_volume("r7350", VolumeHost{{odd_root}, linux_programs()});
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->path, root_.string() + "/odd\uFFFD/R-7350");
}

// --- Unsupported device ids: every device command, nothing touched --------------------------------------

class UnsupportedDeviceId : public MountedVolumes, public ::testing::WithParamInterface<std::string> {};

TEST_P(UnsupportedDeviceId, IsRefusedByEveryDeviceCommandBeforeAnythingIsTouched) {
  const fs::path volume = mount_volume("R-7350");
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

INSTANTIATE_TEST_SUITE_P(Volume, UnsupportedDeviceId,
                         ::testing::Values("R7350", "r7350 ", "", "R-7350", std::string("r7350\0", 6)));

// --- Writing CONFIG.TXT --------------------------------------------------------------------------------

class Writing : public MountedVolumes {};

TEST_F(Writing, ReplacesConfigWholeAndLeavesNoTemp) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "an older and much longer configuration text\n");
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
  fixtures::write_file(volume / "CONFIG.TXT.tmp", std::string(5000, 'z'));
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "new\n");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

TEST_F(Writing, StoresTheTextByteForByte) {
  const fs::path volume = mount_volume("R-7350");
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
  fixtures::remount_read_only(volume);
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Read-only file system (os error 30)");
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
}

TEST_F(Writing, FullVolumeFailsAndKeepsConfig) {
  const fs::path volume = mount_volume("R-7350", "size=16k");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  const auto written = write_config_to_device("r7350", std::string(64 * 1024, 'x'), host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "No space left on device (os error 28)");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
}

// A stale temp that is no file is taken away; one that cannot be (a folder with files) stops the write.
TEST_F(Writing, TempThatCannotBeClearedFailsWithTheSystemText) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  fs::create_directory(volume / "CONFIG.TXT.tmp");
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
  EXPECT_THAT(listing(volume), ElementsAre("CONFIG.TXT"));
}

TEST_F(Writing, FailedFallbackReportsItsErrorAndKeepsTheTemp) {
  const fs::path volume = mount_volume("R-7350");
  fixtures::write_file(volume / "CONFIG.TXT", "old\n");
  fixtures::bind_mount(volume / "CONFIG.TXT", volume / "CONFIG.TXT");
  fixtures::remount_bind_read_only(volume / "CONFIG.TXT");
  const auto written = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), "Read-only file system (os error 30)");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT"), "old\n");
  EXPECT_EQ(fixtures::read_file(volume / "CONFIG.TXT.tmp"), "new\n");
}

TEST_F(Writing, NoDriveOrTwoDrivesTouchNothing) {
  const auto none = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), kNotFound);

  const fs::path first = mount_volume("R-7350");
  const fs::path second = mount_volume("r-7350");
  const auto two = write_config_to_device("r7350", "new\n", host());
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), kMultiple);
  EXPECT_THAT(listing(first), IsEmpty());
  EXPECT_THAT(listing(second), IsEmpty());
}

TEST_F(Writing, TextWithNulIsRefusedBeforeAnythingIsTouched) {
  const fs::path volume = mount_volume("R-7350");
  const auto written = write_config_to_device("r7350", std::string("[SETTINGS]\n\0x", 13), host());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(),
            "The configuration text contains a NUL character, which CONFIG.TXT cannot hold.");
  EXPECT_THAT(listing(volume), IsEmpty());
}

// --- Eject and reveal through fake programs on PATH ----------------------------------------------------

// A directory of fake programs, alone on PATH, each recording its arguments and ending with a set status.
class FakePrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = scratch_.path() / "bin";
    log_ = scratch_.path() / "calls.log";
    fs::create_directories(bin_);
    fixtures::write_file(log_, "");
    if (const char* path = std::getenv("PATH")) saved_path_ = path;
    ::setenv("PATH", bin_.c_str(), 1);
  }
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
      if (key.ends_with(" -R")) continue;
      std::string script =
          "#!/bin/sh\n{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;"
          " printf '\\n'; } >> '" +
          log_.string() + "'\n";
      if (const auto dash_r = statuses.find(key + " -R"); dash_r != statuses.end()) {
        script += "[ \"$1\" = -R ] && exit " + std::to_string(dash_r->second) + "\n";
      }
      script += "exit " + std::to_string(status) + "\n";
      fixtures::write_file(bin_ / key, script);
      fs::permissions(bin_ / key, fs::perms(0755));
    }
  }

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

std::string show_items(const std::string& uri) {
  return "gdbus [call] [--session] [--dest] [org.freedesktop.FileManager1] [--object-path] "
         "[/org/freedesktop/FileManager1] [--method] [org.freedesktop.FileManager1.ShowItems] [--timeout] "
         "[5] [['" +
         uri + "']] ['']";
}

struct ProgramCase {
  std::string title;
  bool macos;
  bool eject;        // eject the drive, or else reveal `path`
  std::string path;  // for reveal; "{cwd}" stands for the working directory
  std::map<std::string, int> programs;
  std::string error;  // empty: success
  std::vector<std::string>
      calls;  // "{volume}" stands for the drive's path, "{cwd}" for the working directory

  friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.title; }
};

class Programs : public FakePrograms, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(Programs, RunInOrderUntilOneSucceeds) {
  const ProgramCase& c = GetParam();
  const fs::path root = scratch_.path() / "mounts";
  fs::create_directories(root / "R-7350");
  add_programs(c.programs);
  const VolumeHost host{{root}, c.macos ? macos_programs() : linux_programs()};

  const Status result = c.eject ? eject_device_volume("r7350", host) : reveal_path(c.path, host);

  if (c.error.empty()) {
    EXPECT_TRUE(result) << result.error();
  } else {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
  std::vector<std::string> expected;
  for (const auto& call : c.calls) {
    expected.push_back(
        replace_all(replace_all(call, "{volume}", (root / "R-7350").string()), "{cwd}", fs::current_path()));
  }
  EXPECT_EQ(calls(), expected);
}

constexpr const char* kEjectFailed = "Could not eject automatically. In Finder, eject the volume manually.";
constexpr const char* kRevealFailed = "Could not reveal path in Finder.";
constexpr const char* kMissing = "No such file or directory (os error 2)";

INSTANTIATE_TEST_SUITE_P(
    Volume, Programs,
    ::testing::Values(
        ProgramCase{"MacEject", true, true, "", {{"diskutil", 0}}, "", {"diskutil [eject] [{volume}]"}},
        ProgramCase{"MacEjectFails",
                    true,
                    true,
                    "",
                    {{"diskutil", 1}},
                    kEjectFailed,
                    {"diskutil [eject] [{volume}]"}},
        ProgramCase{"MacEjectMissing", true, true, "", {}, kMissing, {}},
        ProgramCase{
            "MacReveal", true, false, "/Volumes/R-7350", {{"open", 0}}, "", {"open [-R] [/Volumes/R-7350]"}},
        ProgramCase{"MacRevealSecondTry",
                    true,
                    false,
                    "/Volumes/R-7350",
                    {{"open", 0}, {"open -R", 1}},
                    "",
                    {"open [-R] [/Volumes/R-7350]", "open [/Volumes/R-7350]"}},
        ProgramCase{"MacRevealBothFail",
                    true,
                    false,
                    "/Volumes/R-7350",
                    {{"open", 1}},
                    kRevealFailed,
                    {"open [-R] [/Volumes/R-7350]", "open [/Volumes/R-7350]"}},
        ProgramCase{"MacRevealMissing", true, false, "/Volumes/R-7350", {}, kMissing, {}},
        ProgramCase{"MacRevealDashPath",
                    true,
                    false,
                    "-R",
                    {{"open", 1}},
                    kRevealFailed,
                    {"open [-R] [./-R]", "open [./-R]"}},
        ProgramCase{"LinuxEject", false, true, "", {{"gio", 0}}, "", {"gio [mount] [--eject] [{volume}]"}},
        ProgramCase{"LinuxEjectFails",
                    false,
                    true,
                    "",
                    {{"gio", 2}},
                    kEjectFailed,
                    {"gio [mount] [--eject] [{volume}]"}},
        ProgramCase{"LinuxEjectMissing", false, true, "", {}, kMissing, {}},
        ProgramCase{"LinuxReveal",
                    false,
                    false,
                    "/media/me/it's R-7350 ü",
                    {{"gdbus", 0}, {"xdg-open", 0}},
                    "",
                    {show_items("file:///media/me/it%27s%20R-7350%20%C3%BC")}},
        ProgramCase{"LinuxRevealSecondTry",
                    false,
                    false,
                    "/media/me/R-7350",
                    {{"gdbus", 1}, {"xdg-open", 0}},
                    "",
                    {show_items("file:///media/me/R-7350"), "xdg-open [/media/me/R-7350]"}},
        ProgramCase{"LinuxRevealBothFail",
                    false,
                    false,
                    "/media/me/R-7350",
                    {{"gdbus", 4}, {"xdg-open", 3}},
                    kRevealFailed,
                    {show_items("file:///media/me/R-7350"), "xdg-open [/media/me/R-7350]"}},
        ProgramCase{"LinuxRevealSecondMissing",
                    false,
                    false,
                    "/media/me/R-7350",
                    {{"gdbus", 1}},
                    kMissing,
                    {show_items("file:///media/me/R-7350")}},
        ProgramCase{"LinuxRevealDashPath",
                    false,
                    false,
                    "-R",
                    {{"gdbus", 1}, {"xdg-open", 0}},
                    "",
                    {show_items("file://{cwd}/-R"), "xdg-open [./-R]"}}),
    [](const auto& info) { return info.param.title; });

TEST_F(FakePrograms, EjectNeedsExactlyOneDriveAndRunsNothingOtherwise) {
  add_programs({{"diskutil", 0}});
  const fs::path root = scratch_.path() / "mounts";
  fs::create_directories(root);
  const VolumeHost host{{root}, macos_programs()};

  const auto none = eject_device_volume("r7350", host);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "R-7350 is not currently mounted.");

  fs::create_directories(root / "R-7350");
  fs::create_directories(root / "r-7350");
  const auto two = eject_device_volume("r7350", host);
  ASSERT_FALSE(two);
  EXPECT_EQ(two.error(), kMultiple);
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(FakePrograms, RevealRefusesPathWithNulAndRunsNothing) {
  add_programs({{"open", 0}});
  const auto revealed = reveal_path(std::string("/Volumes/R-7350\0-x", 18), VolumeHost{{}, macos_programs()});
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error(), "The path contains a NUL character, which no file name can hold.");
  EXPECT_THAT(calls(), IsEmpty());
}

// --- This host's values ----------------------------------------------------------------------------------

TEST(ThisHost, SearchesTheUdisksRootsOfTheUserFromThePasswordDatabase) {
  const passwd* user = ::getpwuid(::geteuid());
  ASSERT_NE(user, nullptr);
  const std::string name = user->pw_name;
  const VolumeHost host = this_host();
  EXPECT_THAT(host.mount_roots,
              ElementsAre(fs::path("/run/media/" + name), fs::path("/media/" + name), fs::path("/media")));
  EXPECT_EQ(host.programs, linux_programs());
}

}  // namespace
}  // namespace veltrana::volume
