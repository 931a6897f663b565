// The receipts of writes in a temporary HOME: records as appended and listed, lines that are no record,
// a link in the file's place, the bound on the number of records, and flushes that fail (tests/faultfs).

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "receipts/receipt_store.hpp"

namespace veltrana::receipts {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using std::chrono::seconds;
using std::chrono::sys_seconds;

// 2026-12-16T19:42:07Z
const sys_seconds evening{seconds{1797450127}};

const LoggerIdentity first_logger{"1111-AAAA", "SN-1", "Veltrana R-7350", "/media/a/R-7350", "Collar 17"};
const LoggerIdentity second_logger{"2222-BBBB", "SN-2", std::nullopt, std::nullopt, std::nullopt};
const ProfileReference trip{"trip", "Trip", false};

class Receipts : public ::testing::Test {
 protected:
  fs::path folder() const {
    return fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes";
  }
  fs::path file() const { return folder() / "r7350.jsonl"; }

  std::vector<std::string> lines() const {
    std::vector<std::string> result;
    std::istringstream in(fixtures::read_file(file()));
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
  }

  fixtures::TempHome home_;
};

TEST_F(Receipts, AnAppendAnswersTheRecordAndTheListShowsItNewestFirst) {
  const auto first = append_write_receipt("r7350", first_logger, trip, "abc", evening);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(
      first->dump(),
      R"({"time":"2026-12-16T19:42:07Z","logger":{"fileSystemUuid":"1111-AAAA","serial":"SN-1",)"
      R"("driveName":"Veltrana R-7350","mountPoint":"/media/a/R-7350","tag":"Collar 17"},)"
      R"("profile":{"id":"trip","displayName":"Trip","builtIn":false},"outcome":"written","text":"abc",)"
      R"("sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})");
  const std::string text = "[LOG]\nRATE=10\n";
  const auto second = append_write_receipt("r7350", second_logger, {"default", "Default", true}, text,
                                           evening + std::chrono::milliseconds(63'999));
  ASSERT_TRUE(second) << second.error();
  EXPECT_EQ(second.value()["time"], "2026-12-16T19:43:10Z");  // whole seconds, never rounded up
  EXPECT_EQ(
      second.value()["logger"].dump(),
      R"({"fileSystemUuid":"2222-BBBB","serial":"SN-2","driveName":null,"mountPoint":null,"tag":null})");

  // One line per record: the text's newlines travel escaped.
  EXPECT_EQ(lines().size(), 2u);
  const auto listed = list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(listed.value()).dump(),
            R"({"records":[)" + second->dump() + "," + first->dump() + R"(],"skipped":0})");
}

// A failed write keeps what was meant to be written, with the sentence the user was told.
TEST_F(Receipts, AFailedWriteKeepsItsOutcomeAndSentence) {
  const auto failed = append_write_receipt("r7350", first_logger, trip, "abc", evening,
                                           {"Read-only file system (os error 30)"});
  ASSERT_TRUE(failed) << failed.error();
  EXPECT_EQ(failed->dump(),
            R"({"time":"2026-12-16T19:42:07Z","logger":{"fileSystemUuid":"1111-AAAA","serial":"SN-1",)"
            R"("driveName":"Veltrana R-7350","mountPoint":"/media/a/R-7350","tag":"Collar 17"},)"
            R"("profile":{"id":"trip","displayName":"Trip","builtIn":false},"outcome":"failed",)"
            R"x("failure":"Read-only file system (os error 30)","text":"abc",)x"
            R"("sha256":"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})");
  const auto listed = list_write_receipts("r7350", {"1111-AAAA", std::nullopt});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(listed.value()).dump(), R"({"records":[)" + failed->dump() + R"(],"skipped":0})");
}

// Records stored before writes had an outcome, or before loggers had tags, are read as they are, beside
// newer ones; an outcome or a tag of another shape is no record. The page's reader is tried on the same
// fixtures (ui/src/app/records.test.ts). Each line's text says whether it is kept.
TEST_F(Receipts, OldAndNewRecordsAreReadAndOddOutcomesAndTagsSkipped) {
  for (const char* fixture : {VELTRANA_RECEIPT_OUTCOMES, VELTRANA_RECEIPT_TAGS}) {
    SCOPED_TRACE(fixture);
    fs::create_directories(folder());
    fixtures::write_file(file(), fixtures::read_file(fixture));
    std::vector<std::string> kept;  // newest first, exactly as stored
    std::size_t skipped = 0;
    for (const auto& line : lines()) {
      if (ordered_json::parse(line)["text"].get<std::string>().starts_with("kept")) {
        kept.insert(kept.begin(), line);
      } else {
        ++skipped;
      }
    }
    ASSERT_GT(skipped, 0u);
    const auto listed = list_all_write_receipts("r7350");
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> records;
    for (const auto& record : listed->records) records.push_back(record.dump());
    EXPECT_EQ(records, kept);
    EXPECT_EQ(listed->skipped, skipped);
  }
}

TEST_F(Receipts, NoFileYetListsNothing) {
  const auto listed = list_write_receipts("r7350", {"1111-AAAA", std::nullopt});
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(to_json(listed.value()).dump(), R"({"records":[],"skipped":0})");
}

// A logger is picked by its file system's UUID when one is given, else by its serial; a filter that
// names no logger picks none, never every logger's.
TEST_F(Receipts, TheListIsOneLoggersByUuidElseBySerial) {
  const LoggerIdentity reformatted{"3333-CCCC", "SN-1", std::nullopt, std::nullopt, std::nullopt};
  for (const auto& logger : {first_logger, second_logger, reformatted}) {
    ASSERT_TRUE(append_write_receipt("r7350", logger, trip, "x", evening));
  }
  struct Case {
    ReceiptFilter filter;
    std::vector<std::string> uuids;  // newest first
  };
  const Case cases[] = {
      {{}, {}},
      {{"", ""}, {}},
      {{"", "SN-1"}, {"3333-CCCC", "1111-AAAA"}},
      {{"1111-AAAA", std::nullopt}, {"1111-AAAA"}},
      {{std::nullopt, "SN-1"}, {"3333-CCCC", "1111-AAAA"}},
      {{"2222-BBBB", "SN-1"}, {"2222-BBBB"}},
      {{"9999-ZZZZ", std::nullopt}, {}},
      {{std::nullopt, "SN-9"}, {}},
  };
  for (const auto& c : cases) {
    const auto listed = list_write_receipts("r7350", c.filter);
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> uuids;
    for (const auto& record : listed->records) uuids.push_back(record["logger"]["fileSystemUuid"]);
    EXPECT_EQ(uuids, c.uuids) << c.filter.file_system_uuid.value_or("-") << " "
                              << c.filter.serial.value_or("-");
  }
}

// Lines the store did not write whole are skipped and counted; an append after a half line keeps its own
// record readable.
TEST_F(Receipts, LinesThatAreNoRecordAreSkippedAndCounted) {
  const auto good = append_write_receipt("r7350", first_logger, trip, "abc", evening);
  ASSERT_TRUE(good) << good.error();
  const std::string record = good->dump();
  std::string bytes = fixtures::read_file(file());
  bytes += "not json\n";
  bytes += "\n";
  bytes += R"({"time":"2026-12-16T19:42:07Z"})"
           "\n";
  bytes += "[1,2,3]\n";
  bytes += R"({"time":1,"logger":{},"profile":{},"text":"","sha256":""})"
           "\n";
  ordered_json wrong_profile = good.value();
  wrong_profile["profile"]["builtIn"] = "no";
  bytes += wrong_profile.dump() + "\n";
  bytes += record.substr(0, record.size() / 2);  // an append cut short
  fixtures::write_file(file(), bytes);

  auto listed = list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->skipped, 7u);
  ASSERT_EQ(listed->records.size(), 1u);
  EXPECT_EQ(listed->records[0].dump(), record);

  const auto after = append_write_receipt("r7350", second_logger, trip, "def", evening);
  ASSERT_TRUE(after) << after.error();
  listed = list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed->skipped, 7u);
  ASSERT_EQ(listed->records.size(), 2u);
  EXPECT_EQ(listed->records[0].dump(), after->dump());
}

// A record of the right shape whose time is no time the store writes (month 13, February 30, a leap
// second, ...) is skipped and counted like any line that is no record, and the others are listed. The
// fixture is the page reader's too (ui/src/app/records.test.ts): both sides keep the same lines. Each
// line's text says whether it is kept.
TEST_F(Receipts, ARecordWhoseTimeIsNoTimeIsSkippedAndCounted) {
  const std::string fixture = fixtures::read_file(VELTRANA_RECEIPT_TIMES);
  fs::create_directories(folder());
  fixtures::write_file(file(), fixture);
  std::vector<std::string> kept;  // newest first
  std::size_t skipped = 0;
  for (const auto& line : lines()) {
    const std::string text = ordered_json::parse(line)["text"];
    if (text.starts_with("kept")) {
      kept.insert(kept.begin(), text);
    } else {
      ++skipped;
    }
  }
  ASSERT_GT(skipped, 0u);

  const auto listed = list_all_write_receipts("r7350");
  ASSERT_TRUE(listed) << listed.error();
  std::vector<std::string> texts;
  for (const auto& record : listed->records) texts.push_back(record["text"]);
  EXPECT_EQ(texts, kept);
  EXPECT_EQ(listed->skipped, skipped);
}

// A link in the file's place could point anywhere: it is refused, and what it points at is neither read
// nor written, nor created.
TEST_F(Receipts, ALinkInTheFilesPlaceIsRefusedAndItsTargetUntouched) {
  const fs::path outside = home_.make_scratch_folder();
  fixtures::write_file(fs::path(outside) / "other.jsonl", "kept\n");
  ASSERT_TRUE(append_write_receipt("r7350", first_logger, trip, "x", evening));  // creates the folder
  for (const fs::path& target : {fs::path(outside) / "other.jsonl", fs::path(outside) / "absent.jsonl"}) {
    fs::remove(file());
    fs::create_symlink(target, file());
    const std::string refusal =
        "The write history " + file().string() + " is a symbolic link. Remove it, then try again.";
    const auto appended = append_write_receipt("r7350", first_logger, trip, "y", evening);
    ASSERT_FALSE(appended) << target;
    EXPECT_EQ(appended.error(), refusal);
    const auto listed = list_all_write_receipts("r7350");
    ASSERT_FALSE(listed) << target;
    EXPECT_EQ(listed.error(), refusal);
  }
  EXPECT_EQ(fixtures::read_file(fs::path(outside) / "other.jsonl"), "kept\n");
  EXPECT_FALSE(fixtures::exists(fs::path(outside) / "absent.jsonl"));
}

TEST_F(Receipts, SomethingElseInTheFoldersPlaceOrABadDeviceIdIsRefused) {
  fs::create_directories(folder().parent_path());
  fixtures::write_file(folder(), "");
  const auto appended = append_write_receipt("r7350", first_logger, trip, "x", evening);
  ASSERT_FALSE(appended);
  EXPECT_EQ(appended.error(), "The write history folder " + folder().string() +
                                  " is not a folder. Move that file away, then try again.");
  fs::remove(folder());
  for (const std::string id : {"", "..", "a/b"}) {
    const auto refused = list_all_write_receipts(id);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error(), "Invalid device id: " + id);
  }
}

// The file keeps the newest records: the append that would make one too many replaces the file, in one
// step, by the newest ones and itself; below the bound it appends in place.
TEST_F(Receipts, TheFileKeepsTheNewestTenThousandRecords) {
  ASSERT_TRUE(append_write_receipt("r7350", first_logger, trip, "seed", evening));
  const std::string line = lines()[0];
  std::string bytes;
  for (std::size_t i = 0; i < kept_receipts - 1; ++i) {
    bytes += line.substr(0, line.size() - 1) + ",\"n\":" + std::to_string(i) + "}\n";
  }
  fixtures::write_file(file(), bytes);
  struct stat before {};
  ASSERT_EQ(::stat(file().c_str(), &before), 0);
  ASSERT_TRUE(append_write_receipt("r7350", first_logger, trip, "last in place", evening));
  struct stat in_place {};
  ASSERT_EQ(::stat(file().c_str(), &in_place), 0);
  EXPECT_EQ(in_place.st_ino, before.st_ino);
  EXPECT_EQ(lines().size(), kept_receipts);

  const auto replacing = append_write_receipt("r7350", first_logger, trip, "over the bound", evening);
  ASSERT_TRUE(replacing) << replacing.error();
  struct stat replaced {};
  ASSERT_EQ(::stat(file().c_str(), &replaced), 0);
  EXPECT_NE(replaced.st_ino, before.st_ino);
  const auto now = lines();
  ASSERT_EQ(now.size(), kept_receipts);
  EXPECT_THAT(now.front(), ::testing::HasSubstr(",\"n\":1}"));
  EXPECT_EQ(now.back(), replacing->dump());
  // No temporary file is left, only the lock beside the file.
  EXPECT_THAT(fixtures::folder_entries(folder()),
              ::testing::UnorderedElementsAre("r7350.jsonl", "r7350.jsonl.lock"));
}

// Two programs appending as the file reaches its bound, as two command lines sharing one HOME: the first
// appends go in place, the later ones trim the file, and neither writer may trim away or write past a
// record the other has just appended. Every append that answered its record is in the file afterwards,
// and the file keeps the bound.
TEST_F(Receipts, TwoWritersAtTheBoundLoseNoRecordTheyAnswered) {
  constexpr int appends_each = 60;
  ASSERT_TRUE(append_write_receipt("r7350", first_logger, trip, "seed", evening));
  std::string bytes;
  for (std::size_t i = 0; i < kept_receipts - appends_each; ++i) bytes += lines()[0] + "\n";
  fixtures::write_file(file(), bytes);

  int start[2];
  ASSERT_EQ(::pipe2(start, O_CLOEXEC), 0);
  struct Writer {
    pid_t pid = -1;
    int answers = -1;  // read end: one line per record answered
  };
  Writer writers[2];
  for (int w = 0; w < 2; ++w) {
    int answers[2];
    ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(start[1]);
      ::close(answers[0]);
      char go = 0;
      (void)!::read(start[0], &go, 1);  // both begin together, when the parent closes the pipe
      for (int i = 0; i < appends_each; ++i) {
        const std::string text = "writer " + std::to_string(w) + " #" + std::to_string(i);
        if (append_write_receipt("r7350", first_logger, trip, text, evening)) {
          const std::string line = text + "\n";
          (void)!::write(answers[1], line.data(), line.size());
        }
      }
      ::_exit(0);
    }
    ::close(answers[1]);
    writers[w] = {pid, answers[0]};
  }
  ::close(start[0]);
  ::close(start[1]);

  std::set<std::string> answered;
  for (const auto& writer : writers) {
    std::string told;
    char chunk[512];
    for (ssize_t count; (count = ::read(writer.answers, chunk, sizeof chunk)) > 0;) {
      told.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(writer.answers);
    int status = 0;
    ASSERT_EQ(::waitpid(writer.pid, &status, 0), writer.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::istringstream in(told);
    for (std::string text; std::getline(in, text);) answered.insert(text);
  }
  EXPECT_EQ(answered.size(), 2u * appends_each);  // nothing made an append fail here

  const auto kept = lines();
  EXPECT_EQ(kept.size(), kept_receipts);
  std::set<std::string> held;
  for (const auto& line : kept) {
    const auto record = ordered_json::parse(line, nullptr, false);
    if (record.is_object() && record["text"] != "seed") held.insert(record["text"].get<std::string>());
  }
  std::vector<std::string> lost;
  for (const auto& text : answered) {
    if (!held.contains(text)) lost.push_back(text);
  }
  EXPECT_THAT(lost, ::testing::IsEmpty());
}

// A flush or close that fails on a drive that does not keep what it was given is told with the system's
// sentence: the page must not show a receipt for a write the history may not hold.
TEST(ReceiptFaults, AFailedFlushOfTheAppendAnswersItsSentence) {
  if (const auto reason = faultfs::why_no_fault_drive()) GTEST_SKIP() << *reason;
  using faultfs::Op;
  using faultfs::Rule;
  struct Case {
    std::string title;
    Rule rule;
    std::string answer;
  };
  const Case cases[] = {
      {"FlushFails", Rule::fail(Op::fsync, "r7350.jsonl", EIO), faultfs::eio},
      {"CloseFails", Rule::fail(Op::close, "r7350.jsonl", EIO), faultfs::eio},
      {"WriteTakesNothing", Rule::short_write("r7350.jsonl", 0), faultfs::enospc},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    fixtures::TempHome home;
    fixtures::ScratchDir scratch(fixtures::ScratchDir::Kind::tmpfs);
    const fs::path backing = scratch.path() / "backing";
    fs::create_directories(backing);
    const fs::path writes = fs::path(home.path()) / "Library/Application Support/VeltranaConfig/writes";
    fs::create_directories(writes);
    std::optional<faultfs::FaultDrive> drive;
    drive.emplace(backing, writes, std::vector<Rule>{c.rule});
    const auto appended = append_write_receipt("r7350", first_logger, trip, "x", evening);
    EXPECT_EQ(appended ? std::string("stored") : appended.error(), c.answer);
    drive.reset();
  }
}

}  // namespace
}  // namespace veltrana::receipts
