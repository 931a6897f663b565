// The subcommands that reach the loggers, run as the real program on tmpfs loggers mounted under /media
// inside the test's private mount namespace (the program inherits it; the machine's /media is never
// touched), with a temporary HOME for the receipts and profiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "cli/program_run.hpp"
#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
#include "support/system_error_text.hpp"
#include "support/unique_fd.hpp"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using veltrana::testing::Outcome;
using veltrana::testing::run_program;
namespace fs = std::filesystem;
namespace fixtures = veltrana::fixtures;

// Valid, but not as the window writes it: the write must put the canonical text on the logger.
constexpr std::string_view loose_text = "[SETTINGS]\n  TimeZone = +01:00  \n";
constexpr std::string_view invalid_text = "[SETTINGS]\nTimeZone=+99\n";
// A track the logger recorded, not a configuration: the reader finds none of the settings in it.
constexpr std::string_view track_text = "time,lat,lon\n2027-01-01T00:00:00Z,60.1,7.5\n";

// Gives each test an empty /media, a HOME of its own and a scratch directory. A test mounts its
// drives with logger, starts the program with run, then looks at the drives and at receipts to see
// what really happened, not just what was printed.
class DriveCommands : public ::testing::Test {
 protected:
  // Where the namespace cannot be had, the test is skipped, not failed. The namespace must come
  // before the mount, or the tmpfs would cover the machine's own /media. TearDown runs even after
  // a skip or a failed assertion here.
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests mount tmpfs loggers and need a private mount namespace: " << *problem;
    }
    // Only this namespace sees the tmpfs over /media, and it hides whatever the machine has mounted there.
    ASSERT_EQ(::mount("tmpfs", "/media", "tmpfs", 0, "size=4m"), 0) << "cannot mount a tmpfs on /media";
    // Set after the mount has succeeded, so TearDown does not detach a /media that this test never
    // covered.
    media_mounted_ = true;
  }
  void TearDown() override {
    // A plain unmount would fail as busy while loggers are still mounted below; the lazy detach
    // does not.
    if (media_mounted_) ::umount2("/media", MNT_DETACH);  // takes the loggers mounted under it along
  }

  // A logger the program finds: a tmpfs mounted at /media/<name> (the label matches trimmed and
  // case-folded, so "R-7350", "r-7350" and "root/R-7350" are three loggers).
  fs::path logger(const std::string& name, bool read_only = false) {
    const fs::path path = fs::path("/media") / name;
    // A name may contain a folder: "root/R-7350" needs /media/root to exist before the mount.
    fs::create_directories(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns a path.
    EXPECT_EQ(::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m"), 0) << path;
    // The folder is mounted writable first and then locked, which gives a drive that is found
    // normally but refuses the write.
    if (read_only) fixtures::remount_read_only(path);
    return path;
  }

  // Calling it again with the same name gives the file new contents; the case tables below use
  // this to change the settings between runs.
  fs::path file(const std::string& name, std::string_view bytes) {
    const fs::path path = scratch_.path() / name;
    fixtures::write_file(path, bytes);
    return path;
  }

  // No system bus: the program finds the loggers in the mount roots, as on a machine without UDisks2.
  Outcome run(const std::vector<std::string>& arguments) {
    // Nothing listens at this address, so connecting to the system bus fails whatever the machine
    // itself runs.
    return run_program(scratch_.path(), arguments, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
  }

  // Asks the program's own format subcommand for the expected text, so the tests hold no second
  // copy of the canonical layout that would have to follow each change to it.
  std::string canonical(std::string_view text) {
    const Outcome formatted = run({"format", file("to-format.txt", text).string()});
    EXPECT_EQ(formatted.status, 0) << formatted.err;
    return formatted.out;
  }

  // Reads one JSON record per line, in file order, which is oldest first. A line that is not JSON
  // throws and so fails the test.
  std::vector<nlohmann::json> receipts() const {
    const fs::path path =
        fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes/r7350.jsonl";
    std::vector<nlohmann::json> records;
    // Before the first write there is no file, which counts as no receipts and not as an error.
    if (!fixtures::exists(path)) return records;
    std::istringstream lines(fixtures::read_file(path));
    for (std::string line; std::getline(lines, line);) records.push_back(nlohmann::json::parse(line));
    return records;
  }

  bool media_mounted_ = false;
  fixtures::TempHome home_;
  fixtures::ScratchDir scratch_;
};

TEST_F(DriveCommands, WritesTheCanonicalTextToTheOneLoggerAndKeepsAReceipt) {
  const fs::path drive = logger("R-7350");
  const fs::path settings = file("field-a.txt", loose_text);
  const std::string expected = canonical(loose_text);
  // If the two were equal, a program that merely copied the file would pass the comparison with
  // CONFIG.TXT below.
  ASSERT_NE(expected, loose_text);

  // There is no terminal to confirm on, so without --yes the write would stop with status 2.
  const Outcome written = run({"write", settings.string(), "--yes"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "/media/R-7350: written\n");
  EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), expected);

  const auto records = receipts();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["text"], expected);
  EXPECT_EQ(records[0]["logger"]["mountPoint"], "/media/R-7350");
  // Settings from a file belong to no stored profile: the id stays empty and the file's name,
  // without its folder, is the display name. The order of the keys does not matter when JSON
  // objects are compared.
  EXPECT_EQ(records[0]["profile"],
            nlohmann::json::parse(R"({"id":"","displayName":"field-a.txt","builtIn":false})"));
}

// What reaches loggers and stores reports lost output too; the work itself is done (the write is kept
// with its receipt), but whoever reads the output must not take it for complete.
TEST_F(DriveCommands, OutputThatCannotBeWrittenIsOneSentenceAndExitTwo) {
  logger("R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--yes"}).status, 0);
  const std::vector<std::vector<std::string>> cases = {
      {"write", "--default", "--yes"},
      {"status"},
      {"status", "--json"},
      {"history"},
      {"history", "--csv"},
      {"profiles", "list"},
  };
  for (const auto& [path, error_number] :
       {std::pair{std::string("/dev/full"), ENOSPC}, std::pair{std::string(), EBADF}}) {
    for (const auto& arguments : cases) {
      SCOPED_TRACE(path + " " + ::testing::PrintToString(arguments));
      const Outcome outcome = veltrana::testing::run_with_stdout(
          scratch_.path(), arguments, path, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, "veltrana-config: cannot write the output: " +
                                 veltrana::system_error_text(error_number) + "\n");
    }
  }
  EXPECT_EQ(receipts().size(), 3u) << "each write keeps its receipt";
}

TEST_F(DriveCommands, WritesTheBuiltInDefaultUnderItsOwnName) {
  const fs::path drive = logger("R-7350");
  const Outcome written = run({"write", "--default", "--yes"});
  EXPECT_EQ(written.status, 0) << written.err;
  const auto records = receipts();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["profile"],
            nlohmann::json::parse(R"({"id":"default","displayName":"Default","builtIn":true})"));
  const std::string text = fixtures::read_file(drive / "CONFIG.TXT");
  EXPECT_EQ(records[0]["text"], text);
  // Formatting the written text again changes nothing, which shows that the default reaches the
  // drive in canonical form.
  EXPECT_EQ(canonical(text), text);
  EXPECT_EQ(run({"check", file("written.txt", text).string()}).status, 0);
}

TEST_F(DriveCommands, RefusesSeveralLoggersPointingAtTheWriteToAllAndWritesNone) {
  const fs::path first = logger("R-7350");
  const fs::path second = logger("root/R-7350");
  const Outcome refused = run({"write", file("a.txt", loose_text).string(), "--yes"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err,
              HasSubstr("Several R-7350 are connected: use write --all, or connect one at a time."));
  EXPECT_THAT(refused.err, ::testing::Not(HasSubstr("nplug")));
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fixtures::exists(first / "CONFIG.TXT"));
  EXPECT_FALSE(fixtures::exists(second / "CONFIG.TXT"));
  EXPECT_THAT(receipts(), IsEmpty());
}

TEST_F(DriveCommands, WriteAllGoesOnPastAReadOnlyLogger) {
  const fs::path first = logger("R-7350");
  const fs::path locked = logger("r-7350", true);
  const fs::path third = logger("root/R-7350");
  const std::string expected = canonical(loose_text);

  const Outcome written = run({"write", file("a.txt", loose_text).string(), "--all", "--yes"});
  EXPECT_EQ(written.status, 1);
  EXPECT_THAT(written.out, HasSubstr("/media/R-7350: written\n"));
  EXPECT_THAT(written.out, HasSubstr("/media/root/R-7350: written\n"));
  EXPECT_THAT(written.out, ::testing::Not(HasSubstr("r-7350")));
  EXPECT_THAT(written.err, HasSubstr("/media/r-7350: failed: "));
  EXPECT_EQ(fixtures::read_file(first / "CONFIG.TXT"), expected);
  EXPECT_EQ(fixtures::read_file(third / "CONFIG.TXT"), expected);
  EXPECT_FALSE(fixtures::exists(locked / "CONFIG.TXT"));

  // Every logger tried has its receipt; the read-only one's says it failed, and why.
  std::map<std::string, nlohmann::json> receipted;
  for (const auto& record : receipts()) receipted[record["logger"]["mountPoint"]] = record;
  ASSERT_EQ(receipted.size(), 3u);
  EXPECT_EQ(receipted["/media/R-7350"]["outcome"], "written");
  EXPECT_EQ(receipted["/media/root/R-7350"]["outcome"], "written");
  const auto& failed = receipted["/media/r-7350"];
  EXPECT_EQ(failed["outcome"], "failed");
  const std::string sentence = failed["failure"];
  EXPECT_THAT(written.err, HasSubstr("/media/r-7350: failed: " + sentence));
  EXPECT_EQ(failed["text"], expected);

  const Outcome history = run({"history"});
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_THAT(history.out, HasSubstr("\t/media/r-7350\t-\t-\ta.txt\t" + failed["sha256"].get<std::string>() +
                                     "\tfailed: " + sentence + "\n"));
  EXPECT_THAT(history.out, HasSubstr("\t/media/R-7350\t-\t-\ta.txt\t"));
  EXPECT_THAT(history.out, HasSubstr("\twritten\n"));
  const Outcome csv = run({"history", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_THAT(csv.out, HasSubstr(",/media/r-7350,,,a.txt,failed," + sentence + ","));
}

// The texts' export is the store's own lines, newest first; the CSV, one line per write with the time
// in the program's zone, is the window's export (tests/cli/one_model.mjs compares them byte for byte).
TEST_F(DriveCommands, HistoryJsonlIsTheStoredLinesAndTheCsvOneLineAWrite) {
  logger("R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--yes"}).status, 0);
  ASSERT_EQ(run({"write", "--default", "--yes"}).status, 0);
  const fs::path history =
      fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes/r7350.jsonl";
  std::vector<std::string> stored;
  std::istringstream lines(fixtures::read_file(history));
  for (std::string line; std::getline(lines, line);) stored.insert(stored.begin(), line + "\n");
  ASSERT_EQ(stored.size(), 2u);

  const Outcome jsonl = run({"history", "--jsonl"});
  EXPECT_EQ(jsonl.status, 0) << jsonl.err;
  EXPECT_EQ(jsonl.out, stored[0] + stored[1]);

  const fixtures::TimeZone zone("Asia/Kathmandu");
  const Outcome csv = run({"history", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 3) << csv.out;
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\r'), 3) << csv.out;
  EXPECT_TRUE(std::regex_search(
      csv.out, std::regex("\r\n[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\\+05:45,")))
      << csv.out;
}

// A system bus that accepts connections and never answers, as a stalled one does; it tells how many
// connections were made to it.
class SilentBus {
 public:
  explicit SilentBus(const fs::path& path)
      : path_(path), listener_(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof(address.sun_path) - 1);
    EXPECT_EQ(::bind(listener_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(listener_.get(), 64), 0);
  }
  std::string address() const { return "unix:path=" + path_.string(); }
  // The connections made since the last call (each waits in the backlog until taken here).
  int connections() {
    int count = 0;
    while (veltrana::UniqueFd(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC))) ++count;
    return count;
  }

 private:
  fs::path path_;
  veltrana::UniqueFd listener_;
};

// Each logger's write looks the loggers up again, and so did each receipt: with a stalled bus every one
// of those waited the connection's bound. A run tries the bus once and then does without it.
TEST_F(DriveCommands, WriteAllAsksAStalledSystemBusOnceAndWritesEveryLogger) {
  const std::vector<fs::path> loggers = {logger("R-7350"), logger("r-7350"), logger("root/R-7350")};
  SilentBus bus(scratch_.path() / "system-bus");
  const Outcome written = run_program(scratch_.path(), {"write", "--default", "--all", "--yes"},
                                      {"DBUS_SYSTEM_BUS_ADDRESS=" + bus.address()});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "/media/R-7350: written\n/media/r-7350: written\n/media/root/R-7350: written\n");
  for (const auto& path : loggers) EXPECT_TRUE(fixtures::exists(path / "CONFIG.TXT")) << path;
  EXPECT_EQ(receipts().size(), 3u);
  EXPECT_EQ(bus.connections(), 1);
}

// A logger stuck in its flush holds neither the run nor the loggers after it: past its bound it counts
// as failed and keeps no receipt. The stuck flush itself cannot be ended from user space, so the process
// ends only once the drive answers: the test lets it answer once the program has said the logger failed
// (or, without the bound, after a guard, when the write then goes through and the test fails).
TEST_F(DriveCommands, WriteAllGivesUpOnAStuckLoggerAndWritesTheOthers) {
  if (const auto problem = veltrana::faultfs::why_no_fault_drive()) GTEST_SKIP() << *problem;
  const fs::path backing = scratch_.path() / "stuck-backing";
  fs::create_directories(backing);
  const fs::path stuck_point = fs::path("/media") / "R-7350";
  fs::create_directories(stuck_point);
  using veltrana::faultfs::Op;
  using veltrana::faultfs::Rule;
  veltrana::faultfs::FaultDrive stuck(backing, stuck_point,
                                      {Rule::slow(Op::fsync, "CONFIG.TXT.tmp", std::chrono::hours(1))});
  const fs::path other = logger("r-7350");
  std::thread answer_at_last([&] {
    const fs::path err = scratch_.path() / ".stderr";
    for (int waited = 0; waited < 1800; ++waited) {
      if (fixtures::exists(err) && fixtures::read_file(err).find("failed:") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    stuck.clear();
  });

  const Outcome written = run({"write", "--default", "--all", "--yes"});
  answer_at_last.join();
  EXPECT_EQ(written.status, 1);
  EXPECT_EQ(written.out, "/media/r-7350: written\n");
  EXPECT_THAT(written.err, HasSubstr("/media/R-7350: failed: The logger stopped answering: "));
  EXPECT_TRUE(fixtures::exists(other / "CONFIG.TXT"));
  EXPECT_FALSE(stuck.read_backing("CONFIG.TXT"));
  const auto records = receipts();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["logger"]["mountPoint"], "/media/r-7350");
}

// The loggers are written at once: the second logger's write ends while the first one's flush is still
// held, and only then is the first one let go. Written one after another, the second would wait for the
// first, which would then be given up on past its bound. The lines keep the listing's order whichever
// write ends first, and each write keeps its receipt.
TEST_F(DriveCommands, WriteAllWritesTheLoggersAtOnceAndReportsThemInTheListingsOrder) {
  if (const auto problem = veltrana::faultfs::why_no_fault_drive()) GTEST_SKIP() << *problem;
  const fs::path backing = scratch_.path() / "held-backing";
  fs::create_directories(backing);
  const fs::path held_point = fs::path("/media") / "R-7350";
  fs::create_directories(held_point);
  using veltrana::faultfs::Op;
  using veltrana::faultfs::Rule;
  veltrana::faultfs::FaultDrive held(backing, held_point,
                                     {Rule::slow(Op::fsync, "CONFIG.TXT.tmp", std::chrono::hours(1))});
  const fs::path other = logger("r-7350");
  std::thread release_when_other_written([&] {
    for (int waited = 0; waited < 1800 && !fixtures::exists(other / "CONFIG.TXT"); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    held.clear();
  });

  const Outcome written = run({"write", "--default", "--all", "--yes"});
  release_when_other_written.join();
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "/media/R-7350: written\n/media/r-7350: written\n");
  EXPECT_TRUE(held.read_backing("CONFIG.TXT"));
  std::map<std::string, std::string> outcomes;
  for (const auto& record : receipts()) outcomes[record["logger"]["mountPoint"]] = record["outcome"];
  EXPECT_EQ(outcomes,
            (std::map<std::string, std::string>{{"/media/R-7350", "written"}, {"/media/r-7350", "written"}}));
}

TEST_F(DriveCommands, NothingIsWrittenWhenTheWriteMustStopFirst) {
  struct Case {
    std::string title;
    std::vector<std::string> arguments;  // "{file}" stands for the settings file
    std::string_view text;
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"invalid settings", {"write", "{file}", "--yes"}, invalid_text, 1, "nothing was written"},
      {"invalid settings, every logger",
       {"write", "{file}", "--all", "--yes"},
       invalid_text,
       1,
       "nothing was written"},
      {"a file that names no setting", {"write", "{file}", "--yes"}, track_text, 1, "is not a configuration"},
      {"a file that names no setting, every logger",
       {"write", "{file}", "--all", "--yes"},
       track_text,
       1,
       "settings.txt is not a configuration, so nothing was written; add --force"},
      {"no --yes and no terminal to ask on", {"write", "{file}"}, loose_text, 2, "--yes"},
      {"no --yes and no terminal, every logger", {"write", "{file}", "--all"}, loose_text, 2, "--yes"},
      {"no settings named", {"write", "--yes"}, loose_text, 2, "exactly one of"},
      {"a file and the default", {"write", "{file}", "--default", "--yes"}, loose_text, 2, "exactly one of"},
      {"an unknown option",
       {"write", "{file}", "--overwrite"},
       loose_text,
       2,
       "unknown option '--overwrite'"},
      {"a profile that does not exist",
       {"write", "--profile", "Nope", "--yes"},
       loose_text,
       2,
       "No profile is named \"Nope\""},
      {"a file that does not exist",
       {"write", "/nonexistent/a.txt", "--yes"},
       loose_text,
       2,
       "/nonexistent/a.txt: "},
  };
  const fs::path first = logger("R-7350");
  const fs::path second = logger("root/R-7350");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.title);
    const std::string path = file("settings.txt", c.text).string();
    std::vector<std::string> arguments;
    for (const auto& argument : c.arguments) arguments.push_back(argument == "{file}" ? path : argument);
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_THAT(outcome.err, HasSubstr(c.err));
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(fixtures::exists(first / "CONFIG.TXT"));
    EXPECT_FALSE(fixtures::exists(second / "CONFIG.TXT"));
    EXPECT_THAT(receipts(), IsEmpty());
  }
}

// A stray file written to a fleet would reset every logger to the defaults: only --force takes it.
TEST_F(DriveCommands, AFileThatNamesNoSettingIsTakenOnlyWithForce) {
  const fs::path first = logger("R-7350");
  const fs::path second = logger("root/R-7350");
  const fs::path track = file("track.csv", track_text);

  const Outcome refused = run({"profiles", "import", track.string()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, track.string() +
                             ": error: The file names none of the 10 R-7350 settings, so it is not a "
                             "configuration.\nveltrana-config: profiles import: " +
                             track.string() +
                             " is not a configuration, so no profile was saved; add --force to take it "
                             "anyway, as the default settings.\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(run({"profiles", "list"}).out, "default\tDefault\t(built in)\n");

  const std::string defaults = run({"profiles", "show", "default"}).out;
  ASSERT_NE(defaults, "");
  const Outcome written = run({"write", track.string(), "--all", "--yes", "--force"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(fixtures::read_file(first / "CONFIG.TXT"), defaults);
  EXPECT_EQ(fixtures::read_file(second / "CONFIG.TXT"), defaults);
  const auto records = receipts();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["profile"]["displayName"], "track.csv");

  const Outcome imported = run({"profiles", "import", "--force", track.string()});
  ASSERT_EQ(imported.status, 0) << imported.err;
  // Named as the window's Load… names the file.
  EXPECT_THAT(imported.out, ::testing::EndsWith("\ttrack.csv\n"));
  EXPECT_EQ(run({"profiles", "show", "track.csv"}).out, defaults);
}

// A tmpfs tells neither a serial nor a file system UUID, and no receipt keeps more of a logger: status
// shows its files and claims no write for it, however well the files fit the last one.
TEST_F(DriveCommands, StatusClaimsNoWriteForALoggerThatTellsNotWhichItIs) {
  const fs::path drive = logger("R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--yes"}).status, 0);
  const std::string written = fixtures::read_file(drive / "CONFIG.TXT");
  constexpr std::string_view untold =
      "It tells neither its serial nor its file system UUID, so which write it holds cannot be told.\n";

  const Outcome waiting = run({"status"});
  EXPECT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_THAT(waiting.out, HasSubstr("/media/R-7350: mounted\n"));
  EXPECT_THAT(waiting.out, HasSubstr(written));
  EXPECT_THAT(waiting.out, HasSubstr("INFO.TXT: none\n"));
  EXPECT_THAT(waiting.out,
              HasSubstr("\nA CONFIG.TXT is waiting on R-7350 and not applied yet. " + std::string(untold)));

  const Outcome waiting_json = run({"status", "--json"});
  EXPECT_EQ(waiting_json.status, 0) << waiting_json.err;
  const auto json = nlohmann::json::parse(waiting_json.out);
  ASSERT_EQ(json["drives"].size(), 1u);
  EXPECT_EQ(json["drives"][0]["path"], "/media/R-7350");
  EXPECT_EQ(json["logger"]["files"]["config"]["text"], written);
  EXPECT_TRUE(json["logger"]["verdict"]["verdict"].is_null());
  EXPECT_THAT(json["logger"]["verdict"]["text"].get<std::string>(), HasSubstr("cannot be told"));

  // The logger applies CONFIG.TXT: it deletes it and writes its report after the write. Nothing in the
  // files says it was this write it took.
  fs::remove(drive / "CONFIG.TXT");
  fixtures::write_file(drive / "INFO.TXT", "[INFO]\nFirmware=1.0\n");
  fixtures::set_mtime(drive / "INFO.TXT", 4102444800);  // 2100, after any receipt of this test
  const Outcome applied = run({"status"});
  EXPECT_THAT(applied.out, HasSubstr("\nR-7350 holds no CONFIG.TXT; INFO.TXT is its latest report. " +
                                     std::string(untold)));
  EXPECT_THAT(applied.out, ::testing::Not(HasSubstr("Applied")));
  EXPECT_TRUE(nlohmann::json::parse(run({"status", "--json"}).out)["logger"]["verdict"]["verdict"].is_null());

  fs::remove(drive / "INFO.TXT");
  EXPECT_THAT(run({"status"}).out,
              HasSubstr("\nR-7350 holds neither CONFIG.TXT nor INFO.TXT. " + std::string(untold)));
}

// Written, applied, then swapped for another logger at the same mount point that was never written and
// has a report of its own: the first logger's receipt must not be taken for the second's.
TEST_F(DriveCommands, StatusDoesNotTakeTheWriteOfTheLoggerBeforeForTheOneNowThere) {
  const fs::path drive = logger("R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--yes"}).status, 0);
  fs::remove(drive / "CONFIG.TXT");
  fixtures::write_file(drive / "INFO.TXT", "[INFO]\nFirmware=1.0\n");
  fixtures::set_mtime(drive / "INFO.TXT", 4102444800);  // after the write, as the logger's report is

  ASSERT_EQ(::umount2(drive.c_str(), 0), 0);
  logger("R-7350");
  ASSERT_FALSE(fixtures::exists(drive / "CONFIG.TXT"));
  fixtures::write_file(drive / "INFO.TXT", "[INFO]\nFirmware=2.3\n");
  fixtures::set_mtime(drive / "INFO.TXT", 4102444801);

  const Outcome status = run({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("Firmware=2.3"));
  EXPECT_THAT(status.out, ::testing::Not(HasSubstr("Applied")));
  EXPECT_THAT(status.out, ::testing::Not(HasSubstr("a.txt")));
  EXPECT_THAT(status.out, HasSubstr("which write it holds cannot be told"));
  const auto json = nlohmann::json::parse(run({"status", "--json"}).out);
  EXPECT_TRUE(json["logger"]["verdict"]["verdict"].is_null()) << json.dump(2);
}

// A logger's files are anyone's: shown raw, they could set the terminal's title, clear the screen or
// fill the clipboard. The human output shows such bytes escaped; --json carries the text exactly.
TEST_F(DriveCommands, StatusShowsControlCharactersOfTheLoggersFilesEscaped) {
  const fs::path drive = logger("R-7350");
  const std::string config = "[SETTINGS]\nTimeZone=+01:00\x1b]52;c;cm0gLXJmIH4=\x07\n\tFormat=GPX\n";
  const std::string info =
      "[INFO]\r\nFirmware=1.0\x1b]0;owned\x07\x1b[2J\rSerial=\xc2\x9b"
      "31m\x7f\r\n";
  fixtures::write_file(drive / "CONFIG.TXT", config);
  fixtures::write_file(drive / "INFO.TXT", info);

  const Outcome shown = run({"status"});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_THAT(shown.out,
              HasSubstr("[SETTINGS]\nTimeZone=+01:00\\x1b]52;c;cm0gLXJmIH4=\\x07\n\tFormat=GPX\n"));
  EXPECT_THAT(shown.out,
              HasSubstr("[INFO]\r\nFirmware=1.0\\x1b]0;owned\\x07\\x1b[2J\\rSerial=\\u009b31m\\x7f\r\n"));
  EXPECT_EQ(shown.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(shown.out.find('\x07'), std::string::npos);

  const auto json = nlohmann::json::parse(run({"status", "--json"}).out);
  EXPECT_EQ(json["logger"]["files"]["config"]["text"], config);
}

// Lines and tabs are the structure of these listings: a name with a newline or a tab must not add a
// line or a column. The CSV export quotes it instead and keeps it whole.
TEST_F(DriveCommands, ListingsEscapeNewlinesAndTabsOfNamesAndTheCsvQuotesThem) {
  const std::string name = "Site\nB\tnorth,\x1b[2J";
  const Outcome imported = run({"profiles", "import", file("site.txt", loose_text).string(), "--name", name});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::string id = imported.out.substr(0, imported.out.find('\t'));
  const std::string escaped = "Site\\nB\\tnorth,\\x1b[2J";
  EXPECT_EQ(imported.out, id + "\t" + escaped + "\n");

  const Outcome listed = run({"profiles", "list"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), 2) << listed.out;
  EXPECT_THAT(listed.out, HasSubstr("\n" + id + "\t" + escaped + "\t"));

  logger("R-7350");
  ASSERT_EQ(run({"write", "--profile-id", id, "--yes"}).status, 0);
  const Outcome history = run({"history"});
  EXPECT_EQ(history.status, 0) << history.err;
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\n'), 1) << history.out;
  EXPECT_EQ(std::count(history.out.begin(), history.out.end(), '\t'), 6) << history.out;
  EXPECT_THAT(history.out, HasSubstr("\t" + escaped + "\t"));

  const Outcome csv = run({"history", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_THAT(csv.out, HasSubstr("," + id + ",\"Site\\nB\tnorth,\x1b[2J\","));
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 2) << csv.out;
}

// A receipt of the right shape whose time the history cannot read (month 13, February 30, ...) among
// good ones: each command that reads the history shows the good ones and counts the others, as the
// window does, and none fails for it. Each line of the fixture says in its text whether it is kept.
TEST_F(DriveCommands, EveryCommandSkipsAndCountsAReceiptWhoseTimeIsNoTime) {
  const std::string fixture = fixtures::read_file(VELTRANA_RECEIPT_TIMES);
  const fs::path history =
      fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes/r7350.jsonl";
  fs::create_directories(history.parent_path());
  fixtures::write_file(history, fixture);
  std::vector<nlohmann::json> kept;  // newest first
  std::size_t skipped = 0;
  for (const auto& record : receipts()) {
    if (record["text"].get<std::string>().starts_with("kept")) {
      kept.insert(kept.begin(), record);
    } else {
      ++skipped;
    }
  }
  ASSERT_GT(skipped, 0u);
  const std::string note =
      std::to_string(skipped) + " line(s) of the history could not be read and were skipped.\n";

  const fixtures::TimeZone utc("UTC");
  const Outcome listed = run({"history"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, note);
  EXPECT_EQ(static_cast<std::size_t>(std::count(listed.out.begin(), listed.out.end(), '\n')), kept.size())
      << listed.out;
  EXPECT_TRUE(listed.out.starts_with("2026-12-16 19:42:07 +0000\t")) << listed.out;

  const Outcome csv = run({"history", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, note);
  std::size_t at = 0;
  for (const auto& record : kept) {  // in order, one row each, the time local to the zone with its offset
    std::string time = record["time"];
    time.replace(time.size() - 1, 1, "+00:00");
    at = csv.out.find("\r\n" + time + ",", at);
    ASSERT_NE(at, std::string::npos) << record["time"] << "\n" << csv.out;
  }
  EXPECT_THAT(csv.out, ::testing::Not(HasSubstr("skipped:")));

  // A tmpfs logger tells nothing a receipt keeps, so status reads none of them for it; the history
  // beside it still does not stop it from showing the logger.
  const fs::path drive = logger("R-7350");
  fixtures::write_file(drive / "CONFIG.TXT", kept.front()["text"].get<std::string>());
  const Outcome status = run({"status"});
  EXPECT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("/media/R-7350: mounted\n"));
  EXPECT_THAT(status.out, HasSubstr("not applied yet"));
  EXPECT_EQ(run({"status", "--json"}).status, 0);
}

// A logger whose clock was never set dates its report before 1970, and a broken one far ahead: status
// shows the logger and its verdict all the same, with a time no date can hold shown as it is.
TEST_F(DriveCommands, StatusShowsAReportDatedBefore1970OrFarAhead) {
  const fixtures::TimeZone utc("UTC");
  const fs::path drive = logger("R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--yes"}).status, 0);
  fs::remove(drive / "CONFIG.TXT");
  fixtures::write_file(drive / "INFO.TXT", "[INFO]\nFirmware=1.0\n");
  const std::pair<long, std::string> reports[] = {
      {-315619200L, "INFO.TXT (modified 1960-01-01 00:00:00 +0000):\n"},
      // Some 32 million years on, past what a local date shows: the time as programs read it.
      {1'000'000'000'000'000L, "INFO.TXT (modified 31690708-07-05T01:46:40Z):\n"},
  };
  for (const auto& [seconds, header] : reports) {
    SCOPED_TRACE(seconds);
    fixtures::set_mtime(drive / "INFO.TXT", seconds);
    const Outcome status = run({"status"});
    EXPECT_EQ(status.status, 0) << status.err;
    EXPECT_THAT(status.out, HasSubstr(header + "[INFO]\nFirmware=1.0\n"));
    EXPECT_THAT(status.out, HasSubstr("R-7350 holds no CONFIG.TXT; INFO.TXT is its latest report."));
    const Outcome json = run({"status", "--json"});
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_TRUE(nlohmann::json::parse(json.out)["logger"]["files"]["info"].is_object()) << json.out;
  }
}

TEST_F(DriveCommands, StatusGivesEachOfSeveralLoggersItsStateAndNoFiles) {
  logger("R-7350");
  logger("root/R-7350");
  const Outcome listed = run({"status", "--json"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const auto json = nlohmann::json::parse(listed.out);
  ASSERT_EQ(json["drives"].size(), 2u);
  EXPECT_TRUE(json["logger"].is_null());
  EXPECT_EQ(json["drives"][0]["state"], nlohmann::json::parse(R"({"kind":"ready"})"));
  EXPECT_EQ(json["drives"][0]["stateText"], "Ready");

  const Outcome text = run({"status"});
  EXPECT_THAT(text.out, HasSubstr("/media/R-7350: mounted\n"
                                  "  /media/R-7350 (no identity of its own): Ready\n"));
  EXPECT_THAT(text.out, HasSubstr("/media/root/R-7350: mounted\n"
                                  "  /media/root/R-7350 (no identity of its own): Ready\n"));
  EXPECT_THAT(text.out, ::testing::Not(HasSubstr("CONFIG.TXT")));
}

TEST_F(DriveCommands, StatusWithNoLoggerSaysSo) {
  const Outcome none = run({"status"});
  // Finding nothing is a valid answer to a question about status, so it is not a failure.
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "No R-7350 found.\n");
  // Both keys are present even when there is nothing to tell, so a script can read them without
  // testing for them first.
  EXPECT_EQ(nlohmann::json::parse(run({"status", "--json"}).out),
            nlohmann::json::parse(R"({"drives":[],"logger":null})"));
}

TEST_F(DriveCommands, MountAndEjectRefuseWhatTheyCannotDo) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
  // No logger is mounted in this test: a correct mount or eject has nothing to act on and gives 1,
  // while wrong arguments give 2.
  const std::vector<Case> cases = {
      {{"mount"}, 1, "No R-7350 is waiting to be mounted."},
      {{"mount", "extra"}, 2, "mount takes no arguments"},
      {{"eject", "--force"}, 2, "unknown option '--force'"},
      {{"eject"}, 1, "R-7350"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_THAT(outcome.err, HasSubstr(c.err));
  }
}

TEST_F(DriveCommands, ProfilesImportShowExportDeleteRoundTrip) {
  const std::string expected = canonical(loose_text);
  const Outcome imported =
      run({"profiles", "import", file("site.txt", loose_text).string(), "--name", "Site B"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::string id = imported.out.substr(0, imported.out.find('\t'));
  EXPECT_EQ(imported.out, id + "\tSite B\n");

  EXPECT_THAT(run({"profiles", "list"}).out, HasSubstr(id + "\tSite B\t"));
  // By display name and by id, the text as the window writes it.
  EXPECT_EQ(run({"profiles", "show", "Site B"}).out, expected);
  EXPECT_EQ(run({"profiles", "show", "--id", id}).out, expected);
  const fs::path exported = scratch_.path() / "exported.txt";
  const Outcome export_file = run({"profiles", "export", "Site B", exported.string()});
  EXPECT_EQ(export_file.status, 0) << export_file.err;
  EXPECT_EQ(fixtures::read_file(exported), expected);

  // A stored profile is written with its own name in the receipt.
  const fs::path drive = logger("R-7350");
  ASSERT_EQ(run({"write", "--profile", "Site B", "--yes"}).status, 0);
  EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), expected);
  ASSERT_EQ(receipts().size(), 1u);
  EXPECT_EQ(receipts()[0]["profile"]["id"], id);
  EXPECT_EQ(receipts()[0]["profile"]["displayName"], "Site B");

  EXPECT_EQ(run({"profiles", "delete", "Site B"}).status, 0);
  const Outcome gone = run({"profiles", "show", "--id", id});
  EXPECT_EQ(gone.status, 1);
  EXPECT_THAT(gone.err, HasSubstr("No profile has the id"));
  EXPECT_THAT(run({"profiles", "list"}).out, ::testing::Not(HasSubstr("Site B")));
}

TEST_F(DriveCommands, ProfilesRefuseWhatTheWindowRefuses) {
  struct Case {
    std::vector<std::string> arguments;  // "{invalid}" stands for a file of invalid settings
    int status;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"profiles", "import", "{invalid}"}, 1, "no profile was saved"},
      {{"profiles", "import", "{invalid}", "--force"},
       1,
       "the settings are invalid, so no profile was saved"},
      {{"profiles", "import", "/nonexistent/a.txt"}, 2, "/nonexistent/a.txt: "},
      {{"profiles", "delete", "default"}, 1, "cannot be deleted"},
      {{"profiles", "show", "Nope"}, 1, "No profile is named \"Nope\""},
      {{"profiles", "rename"}, 2, "no action 'rename'"},
      {{"profiles"}, 2, "profiles needs one of"},
  };
  const std::string invalid = file("invalid.txt", invalid_text).string();
  for (const auto& c : cases) {
    std::vector<std::string> arguments;
    for (const auto& argument : c.arguments)
      arguments.push_back(argument == "{invalid}" ? invalid : argument);
    SCOPED_TRACE(::testing::PrintToString(arguments));
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_THAT(outcome.err, HasSubstr(c.err));
  }
  EXPECT_EQ(run({"profiles", "list"}).out, "default\tDefault\t(built in)\n");
  EXPECT_EQ(run({"profiles", "show", "default"}).out, run({"profiles", "export", "Default"}).out);
}

// A profile is named by its display name as the window tells names apart, or by its id through --id
// alone; the built-in Default's name is never taken, and a name that several profiles share is refused.
// Each row runs after the ones above it, in one profile folder.
TEST_F(DriveCommands, ProfileNamesNeverReachAnotherProfile) {
  const fs::path drive = logger("R-7350");
  const std::string folder = home_.folder();
  // What another copy of the program (or a hand) may have left: two names that differ only in letter
  // case and spaces, and a stored profile named like the built-in one, from before names were kept apart.
  fs::create_directories(folder);
  const auto put = [&](const std::string& id, const std::string& name, std::string_view text) {
    fixtures::write_file(folder + "/" + id + ".txt", canonical(text));
    fixtures::write_file(folder + "/" + id + ".meta.json", nlohmann::json{{"displayName", name}}.dump());
  };
  put("twin-a", "Twin", "[SETTINGS]\nTimeZone=+03:00\n");
  put("twin-b", "twin ", "[SETTINGS]\nTimeZone=+04:00\n");
  const std::string lake = file("lake.txt", "[SETTINGS]\nTimeZone=+05:00\n").string();
  const std::string road = file("road.txt", "[SETTINGS]\nTimeZone=+06:00\n").string();
  const std::string built_in = run({"write", "--default", "--yes"}).status == 0
                                   ? fixtures::read_file(drive / "CONFIG.TXT")
                                   : std::string("(not written)");
  const std::string imported_default = canonical(loose_text);
  fixtures::write_file(scratch_.path() / "default.txt", loose_text);
  fixtures::write_file(scratch_.path() / "Default.txt", loose_text);
  fs::create_directories(scratch_.path() / "R-7350");
  fixtures::write_file(scratch_.path() / "R-7350" / "CONFIG.TXT", loose_text);

  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;                                   // a regular expression the whole of stdout matches
    std::string err;                                   // a part of stderr
    std::optional<std::string> logger = std::nullopt;  // what CONFIG.TXT holds afterwards
  };
  const std::string day = "[0-9]{4}-[0-9]{2}-[0-9]{2}";
  const std::vector<Case> cases = {
      // The file's own name is the built-in one: the window's Load… adds the day, and so does import.
      {{"profiles", "import", "default.txt"}, 0, "config-default-[-0-9]+\tdefault " + day + "\n", ""},
      {{"profiles", "import", "Default.txt"}, 0, "config-default-[-0-9]+\tDefault " + day + " \\(2\\)\n", ""},
      // The logger's own file is named after the folder it came from, as the window's Load… names it.
      {{"profiles", "import", "R-7350/CONFIG.TXT"}, 0, "config-[-0-9a-z]+\tR-7350\n", ""},
      {{"profiles", "import", lake, "--name", " DEFAULT "}, 1, "", "is the built-in Default's name"},
      {{"profiles", "import", lake, "--name", "twin"}, 1, "", "A profile is already named \"Twin\" (twin-a)"},
      // "default" is the built-in entry for show, export and write alike: what is shown is written.
      {{"profiles", "show", "default"},
       0,
       std::regex_replace(built_in, std::regex(R"([\[\]+])"), R"(\$&)"),
       ""},
      {{"write", "--profile", " default", "--yes"}, 0, "/media/R-7350: written\n", "", built_in},
      {{"profiles", "delete", "Default"}, 1, "", "The built-in Default profile cannot be deleted."},
      {{"profiles", "delete", "--id", "default"}, 1, "", "The built-in Default profile cannot be deleted."},
      // A display name that is another profile's id names the profile of that name, never the other.
      {{"profiles", "import", road, "--name", "road-id"}, 0, "config-road-id-[0-9]+\troad-id\n", ""},
      {{"profiles", "import", lake, "--name", "twin-b"}, 0, "config-twin-b-[0-9]+\ttwin-b\n", ""},
      {{"profiles", "delete", "twin-b"}, 0, "", ""},
      {{"profiles", "show", "twin-b"}, 1, "", "No profile is named \"twin-b\"."},
      {{"profiles", "show", "--id", "twin-b"}, 0, "\\[SETTINGS\\]\nTimeZone=\\+04:00\n[\\s\\S]*", ""},
      // Names several profiles share are refused, with the ids to pick from.
      {{"profiles", "show", "TWIN "},
       1,
       "",
       "Several profiles are named \"TWIN \": twin-a (\"Twin\"), twin-b (\"twin \"). Pick one by its id with "
       "--id "
       "ID."},
      {{"profiles", "export", "twin", "out.txt"}, 1, "", "Pick one by its id with --id ID."},
      {{"profiles", "delete", "twin"}, 1, "", "Pick one by its id with --id ID."},
      {{"write", "--profile", "twin", "--yes"}, 2, "", "Pick one by its id with --profile-id ID.", built_in},
      {{"write", "--profile-id", "twin-a", "--yes"},
       0,
       "/media/R-7350: written\n",
       "",
       canonical("TimeZone=+03:00\n")},
      {{"profiles", "delete", "--id", "twin-b"}, 0, "", ""},
      {{"profiles", "delete", "twin"}, 0, "", ""},
      {{"profiles", "show", "--id", "twin-a"}, 1, "", "No profile has the id \"twin-a\""},
      // A name or id where the other is meant is no match.
      {{"profiles", "show", "--id", "road-id"}, 1, "", "No profile has the id \"road-id\""},
      {{"write", "--profile-id", "road-id", "--yes"}, 2, "", "No profile has the id \"road-id\""},
      {{"profiles", "show", "default", "--id", "twin-a"}, 2, "", "needs exactly one NAME or --id ID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, std::regex(c.out))) << outcome.out;
    EXPECT_THAT(outcome.err, HasSubstr(c.err));
    if (c.logger) {
      EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), *c.logger);
    }
  }

  // A stored profile named like the built-in one, left from before: "default" names two profiles now.
  put("config-default-1", "default", loose_text);
  const Outcome two = run({"profiles", "export", "default"});
  EXPECT_EQ(two.status, 1);
  EXPECT_THAT(two.err, HasSubstr("Several profiles are named \"default\": default (the built-in Default), "
                                 "config-default-1 (\"default\")."));
  EXPECT_EQ(run({"profiles", "export", "--id", "config-default-1"}).out, imported_default);
  EXPECT_EQ(run({"profiles", "export", "--id", "default"}).out, built_in);
}

TEST_F(DriveCommands, HistoryListsTheWritesAndExportsThemAsTheWindowDoes) {
  logger("R-7350");
  logger("root/R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--all", "--yes"}).status, 0);
  ASSERT_EQ(run({"write", "--default", "--all", "--yes"}).status, 0);

  const Outcome listed = run({"history"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  std::vector<std::string> lines;
  std::istringstream stream(listed.out);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[0], HasSubstr("\tDefault\t"));  // newest first
  EXPECT_THAT(lines[3], HasSubstr("\ta.txt\t"));

  const Outcome csv = run({"history", "--csv"});
  EXPECT_EQ(csv.status, 0) << csv.err;
  // One line per write, found by its digest at its end.
  EXPECT_TRUE(
      csv.out.starts_with("time,fileSystemUuid,serial,driveName,mountPoint,tag,profileId,profileName,outcome,"
                          "failure,taken,TimeZone,MotionDetectionMode,Format,Fusion,LogMode,SpeedMask,"
                          "OneTrackPerDay,Schedule,Wake,Duration,sha256\r\n"))
      << csv.out;
  EXPECT_EQ(std::count(csv.out.begin(), csv.out.end(), '\n'), 5) << csv.out;
  const auto records = receipts();  // oldest first
  ASSERT_EQ(records.size(), 4u);
  const auto at = [&](const nlohmann::json& record) {
    return csv.out.find("," + record["sha256"].get<std::string>() + "\r\n");
  };
  const auto newest = at(records[3]);
  const auto oldest = at(records[0]);
  ASSERT_NE(newest, std::string::npos) << csv.out;
  ASSERT_NE(oldest, std::string::npos) << csv.out;
  EXPECT_LT(newest, oldest);
  EXPECT_THAT(csv.out, HasSubstr(",default,Default,written,,,"));
  EXPECT_THAT(csv.out, HasSubstr(",,a.txt,written,,,'+01:00,"));
  EXPECT_THAT(csv.out, HasSubstr("/media/root/R-7350"));

  // Loggers without a file system UUID match no UUID.
  EXPECT_EQ(run({"history", "--logger", "A1B2-C3D4"}).out, "");
}

// For people every time is the local date and time with its offset, in the zone the program runs in; in
// --json every time is UTC in ISO 8601, whatever the zone.
TEST_F(DriveCommands, TimesAreLocalWithTheirOffsetForPeopleAndUtcInJson) {
  constexpr long moment = 1798928758;  // 2027-01-02T22:25:58Z
  const fs::path drive = logger("R-7350");
  const Outcome imported =
      run({"profiles", "import", file("site.txt", loose_text).string(), "--name", "Site"});
  ASSERT_EQ(imported.status, 0) << imported.err;
  const std::string id = imported.out.substr(0, imported.out.find('\t'));
  fixtures::set_mtime(
      fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/profiles/r7350" / (id + ".txt"),
      moment);
  ASSERT_EQ(run({"write", "--profile", "Site", "--yes"}).status, 0);
  fixtures::set_mtime(drive / "CONFIG.TXT", moment);
  fixtures::write_file(drive / "INFO.TXT", "[INFO]\n");
  fixtures::set_mtime(drive / "INFO.TXT", moment - 3600);
  // The receipt is the write's, at the moment of the test's choosing.
  const fs::path history =
      fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes/r7350.jsonl";
  auto records = receipts();
  ASSERT_EQ(records.size(), 1u);
  records[0]["time"] = "2027-01-02T22:25:58Z";
  fixtures::write_file(history, records[0].dump() + "\n");

  struct Zone {
    std::string tz;
    std::string shown;        // the moment
    std::string hour_before;  // and an hour before it
  };
  const Zone zones[] = {
      {"UTC", "2027-01-02 22:25:58 +0000", "2027-01-02 21:25:58 +0000"},
      {"Pacific/Kiritimati", "2027-01-03 12:25:58 +1400", "2027-01-03 11:25:58 +1400"},
      {"America/St_Johns", "2027-01-02 18:55:58 -0330", "2027-01-02 17:55:58 -0330"},
  };
  for (const auto& zone : zones) {
    SCOPED_TRACE(zone.tz);
    const auto in_zone = [&](const std::vector<std::string>& arguments) {
      // The files' times are this test's input. A clock shifted for the whole run (libfaketime, as CI
      // shifts it) would shift what stat reports of them too, so the program reads them as kept.
      const Outcome outcome =
          run_program(scratch_.path(), arguments,
                      {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent", "TZ=" + zone.tz, "NO_FAKE_STAT=1"});
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      return outcome.out;
    };
    const std::string status = in_zone({"status"});
    EXPECT_THAT(status, HasSubstr("\nCONFIG.TXT (modified " + zone.shown + "):\n"));
    EXPECT_THAT(status, HasSubstr("\nINFO.TXT (modified " + zone.hour_before + "):\n"));
    EXPECT_THAT(in_zone({"profiles", "list"}), HasSubstr(id + "\tSite\t" + zone.shown + "\n"));
    EXPECT_THAT(in_zone({"history"}), ::testing::StartsWith(zone.shown + "\t/media/R-7350\t-\t-\tSite\t"));

    const auto json = nlohmann::json::parse(in_zone({"status", "--json"}));
    EXPECT_EQ(json["logger"]["files"]["config"]["modifiedAt"], "2027-01-02T22:25:58Z");
    EXPECT_EQ(json["logger"]["files"]["info"]["modifiedAt"], "2027-01-02T21:25:58Z");
  }
}

// The pseudo-locale marks each message and stretches its words, so a sentence that went through the
// catalogue whole is one ⟦…⟧ with its values as they are, and one joined from pieces shows the seams.
bool one_message(std::string_view text) {
  return text.starts_with("⟦") && text.ends_with("⟧") && text.find("⟦", 1) == std::string_view::npos;
}

std::string last_line(std::string_view text) {
  if (text.ends_with('\n')) text.remove_suffix(1);
  const auto newline = text.rfind('\n');
  return std::string(newline == std::string_view::npos ? text : text.substr(newline + 1));
}

TEST_F(DriveCommands, SentencesAndLinesSpeakTheLanguageOfTheEnvironmentAndTheMarkersStayEnglish) {
  const std::vector<std::string> pseudo =
      veltrana::testing::speaking("en_XA", {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
  const auto in_pseudo_locale = [&](const std::vector<std::string>& arguments) {
    return run_program(scratch_.path(), arguments, pseudo);
  };
  const std::string invalid = file("invalid.txt", invalid_text).string();
  const std::string track = file("track.csv", track_text).string();
  const std::string large = file("large.txt", std::string(1024 * 1024 + 1, '#')).string();
  const fs::path history_folder =
      fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes";
  fs::create_directories(history_folder);
  fs::create_symlink("/dev/null", history_folder / "r7350.jsonl");

  // Each a whole sentence on the last line of stderr (stdout for status), after the program's name.
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string holds;       // a value the sentence names, as it is
    std::string english;     // a word of the English sentence, which the pseudo-locale changes
    std::string label = {};  // what stands before the sentence, as the program's own words: a file's name
  };
  const std::vector<Case> cases = {
      {{"status"}, 0, "R-7350", "found"},
      {{"mount"}, 1, "R-7350", "waiting"},
      {{"write", "--default", "--all", "--yes"}, 1, "R-7350", "Plug it in"},
      {{"write", invalid, "--yes"}, 1, "", "invalid"},  // it names no value
      {{"profiles", "import", track}, 1, track, "configuration"},
      {{"profiles", "import", large}, 2, "(1.0 MiB)", "too large", large + ": "},
      {{"profiles", "show", "nobody"}, 1, "\"nobody\"", "profile"},
      {{"tag", "/nowhere"}, 1, "/nowhere", "mounted"},
      {{"offload", scratch_.path().string()}, 2, "R-7350", "mounted"},
      {{"history"}, 1, (history_folder / "r7350.jsonl").string(), "symbolic link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Outcome outcome = in_pseudo_locale(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    std::string sentence = last_line(c.arguments.front() == "status" ? outcome.out : outcome.err);
    const std::string before = (c.arguments.front() == "status" ? "" : "veltrana-config: ") + c.label;
    ASSERT_TRUE(sentence.starts_with(before)) << sentence;
    sentence.erase(0, before.size());
    EXPECT_TRUE(one_message(sentence)) << sentence;
    EXPECT_THAT(sentence, HasSubstr(c.holds));
    EXPECT_THAT(sentence, ::testing::Not(HasSubstr(c.english)));
  }
  // The error lines of the refused text keep the marker that scripts read.
  EXPECT_THAT(in_pseudo_locale({"write", invalid, "--yes"}).err,
              ::testing::StartsWith(invalid + ": error: "));

  const fs::path mounted = logger("R-7350");
  fixtures::write_file(mounted / "TRACK.CSV", track_text);
  fixtures::write_file(mounted / "\xff.bin", "a name that is not UTF-8");
  // A tmpfs logger tells no identity: it cannot be tagged, and its copy is named by its mount.
  const Outcome tagged = in_pseudo_locale({"tag", mounted.string(), "elk-14"});
  EXPECT_EQ(tagged.status, 1);
  EXPECT_TRUE(tagged.err.starts_with("veltrana-config: " + mounted.string() + ": ⟦")) << tagged.err;
  EXPECT_THAT(tagged.err, ::testing::Not(HasSubstr("serial")));

  const fs::path destination = scratch_.path() / "copies";
  fs::create_directories(destination);
  const Outcome copied = in_pseudo_locale({"offload", destination.string(), "--verbose"});
  EXPECT_EQ(copied.status, 1) << copied.err;
  // Each count is a message of its own, for its plural, inside the logger's line.
  const std::string line = last_line(copied.out);
  EXPECT_TRUE(line.starts_with("⟦" + mounted.string() + ": ⟦")) << line;
  for (const char* english : {"files", "verified", "failed", "named by its mount"})
    EXPECT_THAT(line, ::testing::Not(HasSubstr(english))) << line;
  // The file that could not be copied: its line, and the copy's sentence of why, in that line.
  EXPECT_THAT(copied.out, HasSubstr("⟦\\xff.bin: ")) << copied.out;
  EXPECT_THAT(copied.out, ::testing::Not(HasSubstr("not UTF-8"))) << copied.out;
}

}  // namespace
