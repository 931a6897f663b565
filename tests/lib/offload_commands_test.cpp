// The window's copy of recordings through its commands: start_offload answers at once and the copy's
// progress and end arrive as events, one batch at a time; cancel_offload and clear_offloaded act on it.
// The loggers are tmpfs drives in a private mount namespace, and the FUSE drive where a copy must wait
// or fail.

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "lib/dispatch_command.hpp"
#include "lib/offload_batches.hpp"
#include "volume/host_linux.hpp"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using faultfs::FaultDrive;
using faultfs::Op;
using faultfs::Rule;
using fixtures::ScratchDir;
using nlohmann::json;
using nlohmann::ordered_json;

// The events the commands sent, in the order they came, from whichever thread sent them.
class Events {
 public:
  // The sink keeps a bare pointer to this object and may be called from the batch's thread, so the
  // Events must outlive each context that holds it. The name arrives as a view and is copied into
  // a string before it is stored.
  shell::EventSink sink() {
    return [this](std::string_view name, const ordered_json& payload) {
      const std::lock_guard lock(mutex_);
      sent_.emplace_back(std::string(name), payload);
      changed_.notify_all();
    };
  }
  // The payload of the batch's finished event, once it came (a bound against a hang, not a time
  // the test checks).
  ordered_json finished(const std::string& batch_id) {
    std::unique_lock lock(mutex_);
    const ordered_json* found = nullptr;
    // The condition is tested before the first wait, so an event that came before this call is
    // found too. `found` points into sent_, which can move its elements when it grows; that is
    // sound because the mutex is held from the test that sets it until the copy is returned.
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& [name, payload] : sent_) {
        if (name == offload_finished_event && payload["batchId"] == batch_id) found = &payload;
      }
      return found != nullptr;
    });
    if (found == nullptr) throw std::runtime_error("the copy did not finish");
    return *found;
  }
  // The first progress event of the batch that `holds`, once it came (the same bound as above).
  ordered_json progress_where(const std::string& batch_id,
                              const std::function<bool(const ordered_json&)>& holds) {
    // `holds` runs with the mutex held, so it must look at the payload only: calling back into
    // this object would lock the same mutex twice. Each wake scans from the oldest event again,
    // which is why the first match is the one returned, even if later ones match as well.
    std::unique_lock lock(mutex_);
    std::optional<ordered_json> found;
    changed_.wait_for(lock, std::chrono::seconds(60), [&] {
      for (const auto& [name, payload] : sent_) {
        if (name == offload_progress_event && payload["batchId"] == batch_id && holds(payload))
          found = payload;
        if (found) return true;
      }
      return false;
    });
    if (!found) throw std::runtime_error("no such progress came");
    return *found;
  }
  // A copy, so a test can walk the events without the lock while the batch's thread may still be
  // adding some.
  std::vector<std::pair<std::string, ordered_json>> sent() {
    const std::lock_guard lock(mutex_);
    return sent_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, ordered_json>> sent_;
};

// Runs one command and returns its one reply. The callback writes to a local vector, so the reply
// has to come before dispatch_command returns; a long copy therefore tells its end through Events
// and not here. With no reply at all, at(0) throws and the test ends there.
CommandReply call(const std::string& command, const json& arguments, const CommandContext& context) {
  std::vector<CommandReply> replies;
  EXPECT_TRUE(dispatch_command(
      CommandRequest{command, arguments}, [&](CommandReply reply) { replies.push_back(std::move(reply)); },
      context));
  EXPECT_EQ(replies.size(), 1u);
  return replies.at(0);
}

class OffloadCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves out the test's body, but TearDown still runs, with context_ never built;
    // hence the check there.
    if (const auto& problem = fixtures::enter_private_mount_namespace()) GTEST_SKIP() << *problem;
    // Built here and not with the other members, because the private namespace must be entered
    // before anything is mounted.
    scratch_.emplace(ScratchDir::Kind::tmpfs);
    destination_ = scratch_->path() / "backup";
    scratch_->mount_tmpfs(destination_, "size=16m");
  }
  void TearDown() override {
    // The batch's thread first, then the drives it reads.
    if (context_) context_->offloads->stop();
    drive_.reset();
  }

  // Gives each logger its own root, so two loggers share the folder name R-7350 yet differ in
  // path: root0/R-7350 and root1/R-7350. Add every logger before the first command, since
  // context() hands over the roots once.
  fs::path add_logger(const std::map<std::string, std::string>& files) {
    const fs::path mount = new_root() / "R-7350";
    scratch_->mount_tmpfs(mount, "size=8m");
    for (const auto& [path, bytes] : files) {
      fs::create_directories((mount / path).parent_path());
      fixtures::write_file(mount / path, bytes);
    }
    return mount;
  }

  // A FUSE logger holding `files`; skips the test where FUSE is not there.
  bool add_fault_logger(const std::map<std::string, std::string>& files) {
    // GTEST_SKIP returns from the function it stands in, so it cannot skip a test from a helper
    // that returns bool. The reason is kept in skipped_ and the test's body does the skipping.
    if (const auto reason = faultfs::why_no_fault_drive()) {
      skipped_ = *reason;
      return false;
    }
    // The files go into the plain backing folder before the drive is mounted over it, so no rule
    // can touch these writes. There is one backing_ and one drive_, so a test can have one such
    // logger.
    backing_ = scratch_->path() / "backing";
    for (const auto& [path, bytes] : files) {
      fs::create_directories((backing_ / path).parent_path());
      fixtures::write_file(backing_ / path, bytes);
    }
    const fs::path mount = new_root() / "R-7350";
    fs::create_directories(mount);
    drive_ = std::make_unique<FaultDrive>(backing_, mount);
    return true;
  }

  // Built at the first command, when the test has added its loggers and roots_ is filled. The sink
  // is set before the context is handed out, so no command can send an event that Events misses.
  const CommandContext& context() {
    if (!context_) {
      context_.emplace(volume::linux_host(roots_));
      context_->offloads->set_sink(events_.sink());
    }
    return *context_;
  }

  CommandReply start(const std::vector<fs::path>& loggers, bool clear_after_verify = false) {
    // An explicit array, because a default json value is null and an empty list of loggers would
    // then be sent as null.
    json sources = json::array();
    for (std::size_t i = 0; i < loggers.size(); ++i) {
      // The folder name follows the logger's place in the list: the first logger's copy goes below
      // destination_/L0, the second's below destination_/L1.
      sources.push_back({{"path", loggers[i].string()}, {"folderName", "L" + std::to_string(i)}});
    }
    return call("start_offload",
                {{"deviceId", "r7350"},
                 {"loggers", sources},
                 {"destination", destination_.string()},
                 {"clearAfterVerify", clear_after_verify}},
                context());
  }

  // Returns the batch's id. A refusal is only recorded, and its sentence would then be returned as
  // if it were an id, so a wait for that batch runs into its 60-second bound; look at the first
  // failure, not the last.
  std::string started(const std::vector<fs::path>& loggers) {
    const CommandReply reply = start(loggers);
    EXPECT_TRUE(reply.ok) << reply.value.dump();
    return reply.value.get<std::string>();
  }

  CommandReply clear(const std::string& batch_id, const fs::path& logger) {
    return call("clear_offloaded", {{"batchId", batch_id}, {"deviceId", "r7350"}, {"path", logger.string()}},
                context());
  }

  fixtures::TempHome home_;
  fixtures::TimeZone zone_{"UTC"};
  std::optional<ScratchDir> scratch_;
  std::vector<fs::path> roots_;
  fs::path destination_;
  fs::path backing_;
  std::unique_ptr<FaultDrive> drive_;
  std::string skipped_;
  Events events_;
  // Declared last so that it is destroyed first, while events_, which its sink points to, still
  // exists.
  std::optional<CommandContext> context_;

 private:
  fs::path new_root() {
    // The name is made before the path is added, so the first root is root0. Only the path is made
    // here; the callers create or mount the folder.
    roots_.push_back(scratch_->path() / ("root" + std::to_string(roots_.size())));
    return roots_.back();
  }
};

// DATA/imu.bin is 3 << 19 = 1572864 bytes (1.5 MiB), the track 37 and INFO.TXT 7. The tests below
// count on these sizes and on the names' order, so a change here reaches their expected values.
const std::map<std::string, std::string> recordings = {
    {"CONFIG.TXT", "[LOG]\nRATE=1\n"},
    {"INFO.TXT", "FW=1.2\n"},
    {"DATA/track.gpx", "<gpx><trk>47.3769,8.5417</trk></gpx>\n"},
    {"DATA/imu.bin", std::string(3 << 19, '\x5a')},
};

TEST_F(OffloadCommands, StartAnswersWithABatchThenTellsEachLoggersProgressAndOneReport) {
  const fs::path first = add_logger(recordings);
  const fs::path second = add_logger({{"INFO.TXT", "FW=2\n"}, {"b.nmea", "$GPRMC\n"}});
  const std::string batch = started({first, second});
  const ordered_json finished = events_.finished(batch);

  ASSERT_EQ(finished["loggers"].size(), 2u);
  const ordered_json& report = finished["loggers"][0];
  EXPECT_EQ(report["path"], first.string());
  const fs::path folder = report["folder"].get<std::string>();
  // The copy goes one level below the chosen folder name, into a folder whose own name is left
  // open here.
  EXPECT_EQ(folder.parent_path(), destination_ / "L0");
  EXPECT_EQ(report["filesVerified"], 3);  // all but CONFIG.TXT
  EXPECT_EQ(report["filesFailed"], 0);
  // 7 + 37 + 1572864 = 1572908 bytes; CONFIG.TXT is left out of the bytes as it is out of the
  // count.
  EXPECT_EQ(report["bytes"], recordings.at("INFO.TXT").size() + recordings.at("DATA/track.gpx").size() +
                                 recordings.at("DATA/imu.bin").size());
  EXPECT_EQ(report["failedFiles"], ordered_json::array());
  EXPECT_EQ(report["complete"], true);
  // What the question before a clearing names: INFO.TXT is verified but stays on the logger.
  EXPECT_EQ(report["filesToClear"], 2);
  // 37 + 1572864 = 1572901 bytes: the verified bytes less the 7 of INFO.TXT.
  EXPECT_EQ(report["bytesToClear"],
            recordings.at("DATA/track.gpx").size() + recordings.at("DATA/imu.bin").size());
  EXPECT_EQ(report["filesCleared"], 0);
  // Both INFO.TXT and b.nmea are copied, but only b.nmea may be cleared.
  EXPECT_EQ(finished["loggers"][1]["filesVerified"], 2);
  EXPECT_EQ(finished["loggers"][1]["filesToClear"], 1);
  EXPECT_EQ(finished["storeFailure"], nullptr);
  EXPECT_EQ(fixtures::read_file(folder / "DATA/imu.bin"), recordings.at("DATA/imu.bin"));
  EXPECT_TRUE(fs::exists(first / "DATA/imu.bin")) << "nothing is cleared unless asked";

  // Every logger's progress ends at its whole count, and the report comes once, last.
  std::map<std::uint64_t, ordered_json> last_progress;
  std::size_t reports = 0;
  const auto sent = events_.sent();
  for (const auto& [name, payload] : sent) {
    // Counted before the progress check, so any progress event that follows the report meets a
    // count of 1 and fails.
    if (name == offload_finished_event) ++reports;
    if (name != offload_progress_event) continue;
    EXPECT_EQ(payload["batchId"], batch);
    EXPECT_EQ(reports, 0u) << "no progress after the report";
    last_progress[payload["logger"].get<std::uint64_t>()] = payload;
  }
  EXPECT_EQ(reports, 1u);
  EXPECT_EQ(sent.back().first, offload_finished_event);
  ASSERT_EQ(last_progress.size(), 2u);
  EXPECT_EQ(last_progress[0]["filesDone"], 3);
  EXPECT_EQ(last_progress[0]["filesTotal"], 3);
  EXPECT_EQ(last_progress[0]["bytesDone"], last_progress[0]["bytesTotal"]);
  EXPECT_EQ(last_progress[1]["filesDone"], 2);
}

TEST_F(OffloadCommands, ASecondStartWhileOneRunsIsRefusedAndOneAfterItEndsIsNot) {
  if (!add_fault_logger(recordings)) GTEST_SKIP() << skipped_;
  // Holds one read of the large file for 20 seconds, so that the batch is surely still running
  // when the second start and the early clear are tried. wait_fired makes sure the copy has
  // reached that read.
  const int held = drive_->add(Rule::slow(Op::read, "DATA/imu.bin", std::chrono::milliseconds(20000)).once());
  const fs::path other = add_logger({{"a.gpx", "a"}});
  const std::string batch = started({drive_->mount_point()});
  ASSERT_TRUE(drive_->wait_fired(held));

  // The second start names a different logger, so the refusal is about the running batch and not
  // about a logger in use.
  const CommandReply second = start({other});
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.value, "A copy of recordings is already running; wait for it to end or cancel it.");
  const CommandReply early_clear = clear(batch, drive_->mount_point());
  EXPECT_FALSE(early_clear.ok);
  EXPECT_EQ(early_clear.value, "The copy is still running; the logger can be cleared once it has ended.");

  // The rules are dropped before the wait for the end, so that nothing holds the copy any more.
  // The logger refused before is then accepted, under a new id.
  drive_->clear();
  EXPECT_EQ(events_.finished(batch)["loggers"][0]["complete"], true);
  const std::string next = started({other});
  EXPECT_NE(next, batch);
  EXPECT_EQ(events_.finished(next)["loggers"][0]["filesVerified"], 1);
}

TEST_F(OffloadCommands, CancelStopsTheCopyAndLeavesOnlyWholeVerifiedFiles) {
  if (!add_fault_logger(recordings)) GTEST_SKIP() << skipped_;
  const int held = drive_->add(Rule::slow(Op::read, "DATA/imu.bin", std::chrono::milliseconds(20000)).once());
  const std::string batch = started({drive_->mount_point()});
  ASSERT_TRUE(drive_->wait_fired(held));
  // The reply only says that the cancelling was taken; the copy's end still comes as a finished
  // event, which is awaited below. The cancel goes out while the read is held: with the rule
  // dropped first, the copy could run to its end and be complete.
  const CommandReply cancelled = call("cancel_offload", {{"batchId", batch}}, context());
  EXPECT_TRUE(cancelled.ok);
  drive_->clear();

  const ordered_json report = events_.finished(batch)["loggers"][0];
  EXPECT_EQ(report["complete"], false);
  const fs::path folder = report["folder"].get<std::string>();
  EXPECT_FALSE(fs::exists(folder / "DATA/imu.bin"));
  EXPECT_FALSE(fs::exists(folder / "DATA/imu.bin.part"));
  // The two checks above cover the file that was being read; this walk covers every other place in
  // the folder. It also needs the folder to exist after a cancel, as the iterator throws on a
  // missing one.
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  }
  // Cleared only after a complete copy.
  const CommandReply refused = clear(batch, drive_->mount_point());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Only a logger whose every file was copied and verified can be cleared.");
  // Read from the backing folder, past the drive, to show that neither the cancel nor the refused
  // clear removed the logger's file.
  EXPECT_EQ(drive_->read_backing("DATA/track.gpx"), recordings.at("DATA/track.gpx"));
}

// While the copy waits on the logger, the window shows where it is: the files copied just before are
// told, though they ended moments after the last event, rather than held back until the next block.
TEST_F(OffloadCommands, ProgressThatWaitsOnTheLoggerIsToldWhereItIs) {
  if (!add_fault_logger(recordings)) GTEST_SKIP() << skipped_;
  // Name order: INFO.TXT, then DATA/track.gpx (DATA/imu.bin comes first), so hold the read of INFO.TXT.
  const int held = drive_->add(Rule::slow(Op::read, "INFO.TXT", std::chrono::minutes(2)).once());
  const std::string batch = started({drive_->mount_point()});
  ASSERT_TRUE(drive_->wait_fired(held));
  const ordered_json waiting =
      events_.progress_where(batch, [](const ordered_json& p) { return p["filesDone"] == 2; });
  EXPECT_EQ(waiting["filesTotal"], 3);
  // 1572864 + 37 = 1572901 bytes: both finished files whole, and nothing yet of the held one.
  EXPECT_EQ(waiting["bytesDone"],
            recordings.at("DATA/imu.bin").size() + recordings.at("DATA/track.gpx").size());
  drive_->clear();
  EXPECT_EQ(events_.finished(batch)["loggers"][0]["filesVerified"], 3);
}

TEST_F(OffloadCommands, ClearIsRefusedForALoggerWithAFailedFileAndTouchesNothing) {
  if (!add_fault_logger(recordings)) GTEST_SKIP() << skipped_;
  // Without once(), unlike the slow rules, so reading the file again does not help and the copy
  // has to report it as failed.
  drive_->add(Rule::fail(Op::read, "DATA/imu.bin", EIO));
  const std::string batch = started({drive_->mount_point()});
  const ordered_json report = events_.finished(batch)["loggers"][0];
  EXPECT_EQ(report["complete"], false);
  // The whole array is compared, so the one failed file must not drag others in. The raw strings
  // use the delimiter x because the sentence itself holds a parenthesis followed by a quote, which
  // would end a plain raw string.
  EXPECT_EQ(report["failedFiles"],
            ordered_json::parse(R"x([{"path":"DATA/imu.bin","failure":"DATA/imu.bin could not be read )x"
                                R"x(from the logger: Input/output error (os error 5)"}])x"));

  const CommandReply refused = clear(batch, drive_->mount_point());
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value, "Only a logger whose every file was copied and verified can be cleared.");
  // All four files are compared, also those that were verified: one failed file keeps the whole
  // logger from being cleared.
  for (const auto& [path, bytes] : recordings) EXPECT_EQ(drive_->read_backing(path), bytes) << path;
}

TEST_F(OffloadCommands, ClearOfACompleteLoggerRemovesItsVerifiedFilesButItsOwnAndSaysSoInTheManifest) {
  const fs::path logger = add_logger(recordings);
  const std::string batch = started({logger});
  const std::string folder = events_.finished(batch)["loggers"][0]["folder"].get<std::string>();

  const CommandReply cleared = clear(batch, logger);
  ASSERT_TRUE(cleared.ok) << cleared.value.dump();
  EXPECT_EQ(cleared.value["filesCleared"], 2);
  // The reply counts what is left after the clearing, so the 2 files the report offered are now
  // under filesCleared and the rest is 0.
  EXPECT_EQ(cleared.value["filesToClear"], 0) << "nothing is left to clear";
  EXPECT_EQ(cleared.value["bytesToClear"], 0);
  EXPECT_EQ(cleared.value["clearFailure"], nullptr);
  EXPECT_FALSE(fs::exists(logger / "DATA/imu.bin"));
  EXPECT_FALSE(fs::exists(logger / "DATA/track.gpx"));
  EXPECT_EQ(fixtures::read_file(logger / "CONFIG.TXT"), recordings.at("CONFIG.TXT"));
  EXPECT_EQ(fixtures::read_file(logger / "INFO.TXT"), recordings.at("INFO.TXT"));
  const std::string manifest = fixtures::read_file(fs::path(folder) / "manifest.csv");
  // Path and size stand side by side in a row: 1572864 is 3 << 19, and 7 is the length of
  // INFO.TXT. The search for ",yes" shows that at least one row ends so, not which one.
  EXPECT_NE(manifest.find("DATA/imu.bin,1572864,"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find(",yes\r\n"), std::string::npos) << manifest;
  EXPECT_NE(manifest.find("INFO.TXT,7,"), std::string::npos);

  // An id no start in this test gave out. The logger is still there, so it is the batch that is
  // refused.
  const CommandReply unknown = clear("offload-99", logger);
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value, "That copy is no longer known here; copy the logger again to clear it.");
}

TEST_F(OffloadCommands, TheTracksOfACopyAreReadFromTheFolderTheCopyWroteAndNoOther) {
  const fs::path logger = add_logger(recordings);
  const std::string batch = started({logger});
  const fs::path folder = events_.finished(batch)["loggers"][0]["folder"].get<std::string>();
  // `list` takes the batch and the path so that wrong ones can be tried at the end; `read` keeps
  // both right and varies only the file and the offset, asking for at most 1 MiB.
  const auto list = [&](const std::string& batch_id, const fs::path& path) {
    return call("list_copied_recordings",
                {{"batchId", batch_id}, {"deviceId", "r7350"}, {"path", path.string()}}, context());
  };
  const auto read = [&](const std::string& file, std::uint64_t offset = 0) {
    return call("read_copied_recording",
                {{"batchId", batch},
                 {"deviceId", "r7350"},
                 {"path", logger.string()},
                 {"file", file},
                 {"offset", offset},
                 {"length", 1u << 20}},
                context());
  };

  // What the copy verified, by its path below the copy's folder; the manifests are no recordings.
  const CommandReply listed = list(batch, logger);
  ASSERT_TRUE(listed.ok) << listed.value.dump();
  std::vector<std::string> files;
  for (const auto& recording : listed.value["recordings"]) files.push_back(recording["file"]);
  // The exact list in name order: CONFIG.TXT, which was not copied, is missing, and the track
  // stands at index 1, which the size check below relies on.
  EXPECT_EQ(files, (std::vector<std::string>{"DATA/imu.bin", "DATA/track.gpx", "INFO.TXT"}));
  EXPECT_EQ(listed.value["recordings"][1]["size"], recordings.at("DATA/track.gpx").size());
  EXPECT_EQ(listed.value["unreadable"], ordered_json::array());

  // The copy is read, not the logger: cleared and then gone, the logger no longer holds the track.
  ASSERT_TRUE(clear(batch, logger).ok);
  // With no flags, umount2 fails with EBUSY while a file on the mount is open, so this also shows
  // that the copy and the clear left none open.
  ASSERT_EQ(::umount2(logger.c_str(), 0), 0);
  const CommandReply part = read("DATA/track.gpx");
  ASSERT_TRUE(part.ok) << part.value.dump();
  EXPECT_EQ(part.value["text"], recordings.at("DATA/track.gpx"));
  EXPECT_EQ(part.value["next"], recordings.at("DATA/track.gpx").size());
  // From offset 1048576 of 1572864 bytes, 524288 are left, less than the length asked for, so the
  // text is shorter. The file is plain ASCII, so characters and bytes count the same.
  EXPECT_EQ(read("DATA/imu.bin", 1 << 20).value["text"].get<std::string>().size(), (3u << 19) - (1u << 20));

  // Only what the copy verified, only below its folder, no link followed: whatever the page names.
  fs::remove(folder / "INFO.TXT");
  fs::create_symlink("/etc/hostname", folder / "INFO.TXT");
  fixtures::write_file(scratch_->path() / "outside.gpx", "<gpx/>");
  fs::rename(folder / "DATA", folder / "DATA.moved");
  fs::create_symlink(folder / "DATA.moved", folder / "DATA");
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"manifest.csv", "manifest.csv is not one of the copy's recordings."},
      {"CONFIG.TXT", "CONFIG.TXT is not one of the copy's recordings."},
      {"../../outside.gpx", "../../outside.gpx is not one of the copy's recordings."},
      {folder.string() + "/DATA/track.gpx",
       folder.string() + "/DATA/track.gpx is not one of the copy's recordings."},
      {"INFO.TXT",
       "INFO.TXT could not be opened in the copy: Too many levels of symbolic links (os error 40)"},
      {"DATA/track.gpx", "DATA/track.gpx could not be opened in the copy: Not a directory (os error 20)"},
  };
  for (const auto& [file, sentence] : refused) {
    const CommandReply reply = read(file);
    EXPECT_FALSE(reply.ok) << file;
    EXPECT_EQ(reply.value, sentence) << file;
  }

  // Only the logger of a batch this process copied.
  EXPECT_EQ(list("offload-99", logger).value,
            "That copy is no longer known here; copy the logger again to see the tracks of its copy.");
  // The batch is known here but the path was not among its loggers, so the sentence differs from
  // that for an unknown batch.
  EXPECT_EQ(list(batch, scratch_->path() / "elsewhere").value, "That logger was not part of the copy.");
}

// The arguments are kept as JSON text so that a case can hold wrong types, and `expected` is the
// whole reply, compared exactly.
struct ArgumentCase {
  std::string arguments;
  std::string expected;
};

class OffloadArguments : public testing::TestWithParam<ArgumentCase> {};

// Mounts nothing and needs no fixture, since each case has to be refused on its arguments alone.
TEST_P(OffloadArguments, AreRefusedWithASentenceBeforeAnyCopy) {
  fixtures::TempHome home;
  const CommandContext context(volume::this_host());
  const CommandReply reply = call("start_offload", json::parse(GetParam().arguments), context);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, GetParam().expected);
}

// Ends with the opening backquote; each case goes on with the argument's name and the closing one.
const std::string prefix = "invalid args `";

// The first three cases have a value of the wrong shape and the refusal names the argument. The
// last two are well formed but leave nothing to copy or nowhere to copy it to, and get a sentence
// for the user. Neighbouring raw strings join into one JSON text.
INSTANTIATE_TEST_SUITE_P(
    Commands, OffloadArguments,
    testing::Values(
        ArgumentCase{R"({"deviceId":"r7350","loggers":{},"destination":"/tmp","clearAfterVerify":false})",
                     prefix + "loggers` for command `start_offload`: invalid type: map, expected a sequence"},
        ArgumentCase{R"({"deviceId":"r7350","loggers":[{"path":"/m"}],"destination":"/tmp",)"
                     R"("clearAfterVerify":false})",
                     prefix +
                         "loggers` for command `start_offload`: each logger must be a map with the texts "
                         "`path` and `folderName`"},
        ArgumentCase{R"({"deviceId":"r7350","loggers":[],"destination":"/tmp","clearAfterVerify":"yes"})",
                     prefix + "clearAfterVerify` for command `start_offload`: invalid type: string \"yes\", "
                              "expected a boolean"},
        ArgumentCase{R"({"deviceId":"r7350","loggers":[],"destination":"/tmp","clearAfterVerify":false})",
                     "Choose at least one logger to copy."},
        ArgumentCase{R"({"deviceId":"r7350","loggers":[{"path":"/m","folderName":"L"}],"destination":"",)"
                     R"("clearAfterVerify":false})",
                     "Choose the folder to copy the recordings to."}));

}  // namespace
}  // namespace veltrana
