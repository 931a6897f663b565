// The logger tags in a temporary HOME: tags given, found again and taken away, the identity they are
// found by, tags refused, a store file that cannot be read, and two programs setting tags at once.

#include "logger_tags/logger_tags.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"

namespace veltrana::logger_tags {
namespace {

namespace fs = std::filesystem;

const LoggerKey collar_17{"1A2B-3C4D", "SN-17"};
const LoggerKey fox_f3{"5E6F-7A8B", std::nullopt};

class LoggerTags : public ::testing::Test {
 protected:
  fs::path file() const {
    return fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/tags/r7350.json";
  }

  std::string tag_of(const LoggerKey& key) {
    const auto tag = logger_tag("r7350", key);
    EXPECT_TRUE(tag) << tag.error();
    return tag && tag.value() ? *tag.value() : "(none)";
  }

  fixtures::TempHome home_;
};

TEST_F(LoggerTags, ATagIsKeptFoundAgainChangedAndTakenAway) {
  auto listed = list_logger_tags("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(tag_of(collar_17), "(none)");

  const auto set = set_logger_tag("r7350", collar_17, "  Collar 17\u3000");
  ASSERT_TRUE(set) << set.error();
  ASSERT_TRUE(set.value());
  EXPECT_EQ(to_json(*set.value()).dump(),
            R"({"fileSystemUuid":"1A2B-3C4D","serial":"SN-17","tag":"Collar 17"})");
  ASSERT_TRUE(set_logger_tag("r7350", fox_f3, "Fox F3"));
  ASSERT_TRUE(set_logger_tag("r7350", collar_17, "Collar 17b"));

  listed = list_logger_tags("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(listed.value()).dump(),
            R"([{"fileSystemUuid":"1A2B-3C4D","serial":"SN-17","tag":"Collar 17b"},)"
            R"({"fileSystemUuid":"5E6F-7A8B","serial":null,"tag":"Fox F3"}])");
  EXPECT_EQ(tag_of(fox_f3), "Fox F3");

  // Empty, or only white space, takes the tag away; taking away a tag that is not there changes nothing.
  const auto removed = set_logger_tag("r7350", collar_17, " \t ");
  ASSERT_TRUE(removed) << removed.error();
  EXPECT_FALSE(removed.value());
  EXPECT_EQ(tag_of(collar_17), "(none)");
  const std::string before = fixtures::read_file(file());
  const auto again = set_logger_tag("r7350", collar_17, "");
  ASSERT_TRUE(again) << again.error();
  EXPECT_FALSE(again.value());
  EXPECT_EQ(fixtures::read_file(file()), before);
  listed = list_logger_tags("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(listed.value()).dump(),
            R"([{"fileSystemUuid":"5E6F-7A8B","serial":null,"tag":"Fox F3"}])");
}

// As the receipts are picked: by the file system's UUID where the logger tells one, else by its serial;
// where it mounts plays no part. A serial it told once stays with the entry when it no longer does.
TEST_F(LoggerTags, TheFileSystemUuidFindsTheLoggerBeforeTheSerial) {
  ASSERT_TRUE(set_logger_tag("r7350", collar_17, "Collar 17"));
  EXPECT_EQ(tag_of({"1A2B-3C4D", "SN-99"}), "Collar 17");
  EXPECT_EQ(tag_of({"1A2B-3C4D", std::nullopt}), "Collar 17");
  EXPECT_EQ(tag_of({std::nullopt, "SN-17"}), "Collar 17");
  EXPECT_EQ(tag_of({"", "SN-17"}), "Collar 17");
  // Another file system (the logger formatted anew, or another logger with the same serial) is not it.
  EXPECT_EQ(tag_of({"9999-0000", "SN-17"}), "(none)");
  EXPECT_EQ(tag_of({std::nullopt, std::nullopt}), "(none)");

  ASSERT_TRUE(set_logger_tag("r7350", {"1A2B-3C4D", std::nullopt}, "Collar 17 again"));
  auto listed = list_logger_tags("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(listed.value()).dump(),
            R"([{"fileSystemUuid":"1A2B-3C4D","serial":"SN-17","tag":"Collar 17 again"}])");

  // Known only by its serial, a logger is tagged and found by it.
  ASSERT_TRUE(set_logger_tag("r7350", {std::nullopt, "SN-40"}, "Site 40"));
  EXPECT_EQ(tag_of({std::nullopt, "SN-40"}), "Site 40");
}

TEST_F(LoggerTags, RefusedTagsAndLoggersLeaveTheFileAsItWas) {
  ASSERT_TRUE(set_logger_tag("r7350", collar_17, "Collar 17"));
  const std::string before = fixtures::read_file(file());
  const std::string sixty_four(64, 'x');
  std::string sixty_four_accented;
  for (int i = 0; i < 64; ++i) sixty_four_accented += "\u00e9";
  struct Case {
    LoggerKey key;
    std::string tag;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {{std::nullopt, std::nullopt},
       "Collar 18",
       "This logger tells neither its serial nor its file system UUID, so a tag could not find it again."},
      {{"", ""},
       "",
       "This logger tells neither its serial nor its file system UUID, so a tag could not find it again."},
      {collar_17, sixty_four + "y", "A tag may have at most 64 characters; this one has 65."},
      {collar_17, sixty_four_accented + "\u00e9", "A tag may have at most 64 characters; this one has 65."},
      {collar_17, "Collar\n17",
       "A tag is one line of text: it cannot hold a line break, a tab or another control character."},
      {collar_17, "Collar\t17",
       "A tag is one line of text: it cannot hold a line break, a tab or another control character."},
      {collar_17, "Collar \x1b[31m17",
       "A tag is one line of text: it cannot hold a line break, a tab or another control character."},
      {collar_17, "Collar \u009b17",
       "A tag is one line of text: it cannot hold a line break, a tab or another control character."},
      {collar_17, std::string("Collar \0 17", 11),
       "A tag is one line of text: it cannot hold a line break, a tab or another control character."},
      {collar_17, "Collar \xff", "A tag must be UTF-8 text."},
  };
  for (const auto& [key, tag, sentence] : cases) {
    SCOPED_TRACE(tag);
    const auto set = set_logger_tag("r7350", key, tag);
    ASSERT_FALSE(set);
    EXPECT_EQ(set.error(), sentence);
    EXPECT_EQ(fixtures::read_file(file()), before);
  }
  // At the bound, in characters, not bytes, and counted after the trim.
  for (const auto& [given, kept] :
       {std::pair{sixty_four, sixty_four}, std::pair{sixty_four_accented, sixty_four_accented},
        std::pair{" " + sixty_four + "\u00a0", sixty_four}}) {
    const auto set = set_logger_tag("r7350", fox_f3, given);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(tag_of(fox_f3), kept);
  }
}

// A file that cannot be read whole is never written over: a set after it would keep only what could be
// read. Every use says why, and the file stays as it was.
TEST_F(LoggerTags, AStoreFileThatCannotBeReadIsNeverWrittenOver) {
  const std::vector<std::string> unreadable = {
      "{not json",
      R"({"fileSystemUuid":"1A2B-3C4D","serial":null,"tag":"Collar 17"})",
      R"([{"fileSystemUuid":"1A2B-3C4D","serial":null,"tag":"Collar 17"},{"fileSystemUuid":1}])",
      R"([{"fileSystemUuid":null,"serial":null,"tag":"Collar 17"}])",
      R"([{"fileSystemUuid":"1A2B-3C4D","serial":null,"tag":"two\nlines"}])",
      R"([{"fileSystemUuid":"1A2B-3C4D","serial":null,"tag":""}])",
      R"([{"fileSystemUuid":"1A2B-3C4D","serial":null,"tag":"Collar 17","note":"by hand"}])",
      "[\"\xff\"]",
  };
  fs::create_directories(file().parent_path());
  for (const auto& bytes : unreadable) {
    SCOPED_TRACE(bytes);
    fixtures::write_file(file(), bytes);
    const std::string sentence = "The logger tags file " + file().string() +
                                 " cannot be read as a list of tags. Repair it or move it away, then try "
                                 "again; until then no tag can be shown or changed.";
    const auto listed = list_logger_tags("r7350");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), sentence);
    const auto tag = logger_tag("r7350", collar_17);
    ASSERT_FALSE(tag);
    EXPECT_EQ(tag.error(), sentence);
    for (const auto& given : {"Collar 18", ""}) {
      const auto set = set_logger_tag("r7350", fox_f3, given);
      ASSERT_FALSE(set);
      EXPECT_EQ(set.error(), sentence);
    }
    EXPECT_EQ(fixtures::read_file(file()), bytes);
  }
}

TEST_F(LoggerTags, ALinkOrAFolderInTheFilesPlaceIsRefused) {
  fs::create_directories(file().parent_path());
  const fs::path elsewhere = fs::path(home_.make_scratch_folder()) / "tags.json";
  fixtures::write_file(elsewhere, "[]");
  fs::create_symlink(elsewhere, file());
  auto set = set_logger_tag("r7350", collar_17, "Collar 17");
  ASSERT_FALSE(set);
  EXPECT_EQ(set.error(),
            "The logger tags file " + file().string() + " is a symbolic link. Remove it, then try again.");
  EXPECT_EQ(fixtures::read_file(elsewhere), "[]");
  fs::remove(file());
  fs::create_directory(file());
  const auto listed = list_logger_tags("r7350");
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), "The logger tags file " + file().string() +
                                " is not a plain file. Move it away, then try again.");
}

// Two programs tagging loggers at once, as two command lines sharing one HOME: each set reads the list,
// changes it and replaces the file, so without the lock one would write away tags the other had just
// answered as stored.
TEST_F(LoggerTags, TwoProgramsSettingTagsAtOnceLoseNone) {
  constexpr int sets_each = 40;
  int start[2];
  ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
  pid_t writers[2] = {-1, -1};
  for (int w = 0; w < 2; ++w) {
    writers[w] = ::fork();
    ASSERT_GE(writers[w], 0);
    if (writers[w] == 0) {
      ::close(start[1]);
      char go = 0;
      (void)!::read(start[0], &go, 1);  // both begin together, when the parent closes the pipe
      int failed = 0;
      for (int i = 0; i < sets_each; ++i) {
        const std::string serial = "SN-" + std::to_string(w) + "-" + std::to_string(i);
        if (!set_logger_tag("r7350", {std::nullopt, serial}, "Tag " + serial)) ++failed;
      }
      ::_exit(failed == 0 ? 0 : 1);
    }
  }
  ::close(start[0]);
  ::close(start[1]);
  for (const pid_t pid : writers) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const auto listed = list_logger_tags("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->size(), 2u * sets_each);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < sets_each; ++i) {
      const std::string serial = "SN-" + std::to_string(w) + "-" + std::to_string(i);
      EXPECT_EQ(tag_of({std::nullopt, serial}), "Tag " + serial);
    }
  }
}

}  // namespace
}  // namespace veltrana::logger_tags
