// The subcommands that reach the loggers, run as the real program on tmpfs loggers mounted under /media
// inside the test's private mount namespace (the program inherits it; the machine's /media is never
// touched), with a temporary HOME for the receipts and profiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/program_run.hpp"
#include "common/fixtures.hpp"
#include "faultfs/fault_drive.hpp"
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

class DriveCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "These tests mount tmpfs loggers and need a private mount namespace: " << *problem;
    }
    // Only this namespace sees the tmpfs over /media, and it hides whatever the machine has mounted there.
    ASSERT_EQ(::mount("tmpfs", "/media", "tmpfs", 0, "size=4m"), 0) << "cannot mount a tmpfs on /media";
    media_mounted_ = true;
  }
  void TearDown() override {
    if (media_mounted_) ::umount2("/media", MNT_DETACH);  // takes the loggers mounted under it along
  }

  // A logger the program finds: a tmpfs mounted at /media/<name> (the label matches trimmed and
  // case-folded, so "R-7350", "r-7350" and "root/R-7350" are three loggers).
  fs::path logger(const std::string& name, bool read_only = false) {
    const fs::path path = fs::path("/media") / name;
    fs::create_directories(path);
    EXPECT_EQ(::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m"), 0) << path;
    if (read_only) fixtures::remount_read_only(path);
    return path;
  }

  fs::path file(const std::string& name, std::string_view bytes) {
    const fs::path path = scratch_.path() / name;
    fixtures::write_file(path, bytes);
    return path;
  }

  // No system bus: the program finds the loggers in the mount roots, as on a machine without UDisks2.
  Outcome run(const std::vector<std::string>& arguments) {
    return run_program(scratch_.path(), arguments, {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
  }

  std::string canonical(std::string_view text) {
    const Outcome formatted = run({"format", file("to-format.txt", text).string()});
    EXPECT_EQ(formatted.status, 0) << formatted.err;
    return formatted.out;
  }

  std::vector<nlohmann::json> receipts() const {
    const fs::path path =
        fs::path(home_.path()) / "Library/Application Support/VeltranaConfig/writes/r7350.jsonl";
    std::vector<nlohmann::json> records;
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
  ASSERT_NE(expected, loose_text);

  const Outcome written = run({"write", settings.string(), "--yes"});
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "/media/R-7350: written\n");
  EXPECT_EQ(fixtures::read_file(drive / "CONFIG.TXT"), expected);

  const auto records = receipts();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["text"], expected);
  EXPECT_EQ(records[0]["logger"]["mountPoint"], "/media/R-7350");
  EXPECT_EQ(records[0]["profile"],
            nlohmann::json::parse(R"({"id":"","displayName":"field-a.txt","builtIn":false})"));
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
  EXPECT_EQ(canonical(text), text);
  EXPECT_EQ(run({"check", file("written.txt", text).string()}).status, 0);
}

TEST_F(DriveCommands, RefusesSeveralLoggersWithTheWindowsSentenceAndWritesNone) {
  const fs::path first = logger("R-7350");
  const fs::path second = logger("root/R-7350");
  const Outcome refused = run({"write", file("a.txt", loose_text).string(), "--yes"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(refused.err, HasSubstr("Multiple drives are labeled R-7350"));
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

  std::vector<std::string> receipted;
  for (const auto& record : receipts()) receipted.push_back(record["logger"]["mountPoint"]);
  std::sort(receipted.begin(), receipted.end());
  EXPECT_THAT(receipted, ElementsAre("/media/R-7350", "/media/root/R-7350"));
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
      {"no --yes and no terminal to ask on", {"write", "{file}"}, loose_text, 2, "--yes"},
      {"no --yes and no terminal, every logger", {"write", "{file}", "--all"}, loose_text, 2, "--yes"},
      {"no settings named", {"write", "--yes"}, loose_text, 2, "exactly one of"},
      {"a file and the default", {"write", "{file}", "--default", "--yes"}, loose_text, 2, "exactly one of"},
      {"an unknown option", {"write", "{file}", "--force"}, loose_text, 2, "unknown option '--force'"},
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

TEST_F(DriveCommands, StatusTellsWhetherTheOneLoggerTookItsNewestWrite) {
  const fs::path drive = logger("R-7350");
  ASSERT_EQ(run({"write", file("a.txt", loose_text).string(), "--yes"}).status, 0);
  const std::string written = fixtures::read_file(drive / "CONFIG.TXT");

  const Outcome waiting = run({"status"});
  EXPECT_EQ(waiting.status, 0) << waiting.err;
  EXPECT_THAT(waiting.out, HasSubstr("/media/R-7350: mounted\n"));
  EXPECT_THAT(waiting.out, HasSubstr(written));
  EXPECT_THAT(waiting.out, HasSubstr("INFO.TXT: none\n"));
  EXPECT_THAT(waiting.out, HasSubstr("Not applied yet"));

  const Outcome waiting_json = run({"status", "--json"});
  EXPECT_EQ(waiting_json.status, 0) << waiting_json.err;
  const auto json = nlohmann::json::parse(waiting_json.out);
  ASSERT_EQ(json["drives"].size(), 1u);
  EXPECT_EQ(json["drives"][0]["path"], "/media/R-7350");
  EXPECT_EQ(json["logger"]["files"]["config"]["text"], written);
  EXPECT_EQ(json["logger"]["verdict"]["verdict"]["kind"], "waiting");

  // The logger applies CONFIG.TXT: it deletes it and writes its report after the write.
  fs::remove(drive / "CONFIG.TXT");
  fixtures::write_file(drive / "INFO.TXT", "[INFO]\nFirmware=1.0\n");
  fixtures::set_mtime(drive / "INFO.TXT", 4102444800);  // 2100, after any receipt of this test
  const auto applied = nlohmann::json::parse(run({"status", "--json"}).out);
  EXPECT_EQ(applied["logger"]["verdict"]["verdict"]["kind"], "applied");
  EXPECT_EQ(applied["logger"]["verdict"]["verdict"]["profileName"], "a.txt");
  EXPECT_THAT(run({"status"}).out, HasSubstr("a.txt"));

  // Older than the write: nothing shows that the logger took it.
  fixtures::set_mtime(drive / "INFO.TXT", 946684800);  // 2000
  const auto unconfirmed = nlohmann::json::parse(run({"status", "--json"}).out);
  EXPECT_EQ(unconfirmed["logger"]["verdict"]["verdict"]["kind"], "unconfirmed");
}

TEST_F(DriveCommands, StatusListsSeveralLoggersWithoutReadingAny) {
  logger("R-7350");
  logger("root/R-7350");
  const Outcome listed = run({"status", "--json"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  const auto json = nlohmann::json::parse(listed.out);
  EXPECT_EQ(json["drives"].size(), 2u);
  EXPECT_TRUE(json["logger"].is_null());

  const Outcome text = run({"status"});
  EXPECT_THAT(text.out, HasSubstr("/media/R-7350: mounted\n"));
  EXPECT_THAT(text.out, HasSubstr("/media/root/R-7350: mounted\n"));
  EXPECT_THAT(text.out, ::testing::Not(HasSubstr("CONFIG.TXT")));
}

TEST_F(DriveCommands, StatusWithNoLoggerSaysSo) {
  const Outcome none = run({"status"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "No R-7350 found.\n");
  EXPECT_EQ(nlohmann::json::parse(run({"status", "--json"}).out),
            nlohmann::json::parse(R"({"drives":[],"logger":null})"));
}

TEST_F(DriveCommands, MountAndEjectRefuseWhatTheyCannotDo) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string err;
  };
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
  EXPECT_EQ(run({"profiles", "show", id}).out, expected);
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
  const Outcome gone = run({"profiles", "show", id});
  EXPECT_EQ(gone.status, 1);
  EXPECT_THAT(gone.err, HasSubstr("No profile is named"));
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
  // Rows end in CRLF and a receipt's text spans lines inside its quotes: find the rows by their digests.
  EXPECT_TRUE(csv.out.starts_with(
      "time,fileSystemUuid,serial,driveName,mountPoint,profileId,profileName,sha256,text\r\n"))
      << csv.out;
  const auto records = receipts();  // oldest first
  ASSERT_EQ(records.size(), 4u);
  const auto at = [&](const nlohmann::json& record) {
    return csv.out.find(",default,Default," + record["sha256"].get<std::string>() + ",");
  };
  const auto newest = at(records[3]);
  const auto oldest =
      csv.out.find(",," + std::string("a.txt,") + records[0]["sha256"].get<std::string>() + ",");
  ASSERT_NE(newest, std::string::npos) << csv.out;
  ASSERT_NE(oldest, std::string::npos) << csv.out;
  EXPECT_LT(newest, oldest);
  EXPECT_THAT(csv.out, HasSubstr("/media/root/R-7350"));

  // Loggers without a file system UUID match no UUID.
  EXPECT_EQ(run({"history", "--logger", "A1B2-C3D4"}).out, "");
}

}  // namespace
