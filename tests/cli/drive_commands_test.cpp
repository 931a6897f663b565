// The subcommands that reach the loggers, run as the real program on tmpfs loggers mounted under /media
// inside the test's private mount namespace (the program inherits it; the machine's /media is never
// touched), with a temporary HOME for the receipts and profiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/program_run.hpp"
#include "common/fixtures.hpp"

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
    EXPECT_THAT(in_zone({"history"}), ::testing::StartsWith(zone.shown + "\t/media/R-7350\t-\tSite\t"));

    const auto json = nlohmann::json::parse(in_zone({"status", "--json"}));
    EXPECT_EQ(json["logger"]["files"]["config"]["modifiedAt"], "2027-01-02T22:25:58Z");
    EXPECT_EQ(json["logger"]["files"]["info"]["modifiedAt"], "2027-01-02T21:25:58Z");
  }
}

}  // namespace
