// The subcommands as the user runs them: the real program as a process of its own, without a display or
// a session bus, on files in a scratch directory.
#include <cxxabi.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "cli/program_run.hpp"
#include "common/fixtures.hpp"
#include "support/system_error_text.hpp"

// Starts the command-line program on small input files and compares its exit status, stdout and
// stderr with what a user should see. A test writes its inputs through the fixture into a scratch
// directory, runs the program there and checks the returned Outcome; the colour test uses
// run_on_terminal instead of run. The statuses follow one scheme: 0 for success, 1 when check
// reads a file and finds an error in it, 2 for a file that cannot be read or a bad command line.
// The last test compares the program's help with the shell completion and the manual page, so a
// new subcommand must be added to both.
extern char** environ;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
namespace fs = std::filesystem;
using veltrana::testing::Outcome;
using veltrana::testing::run_on_terminal;
using veltrana::testing::run_other_program;
using veltrana::testing::run_program;
using veltrana::testing::run_with_stdout;
using veltrana::testing::speaking;

class CommandLine : public ::testing::Test {
 protected:
  // The returned path is also the expected start of the program's messages, which name a file
  // exactly as it was given.
  fs::path file(const std::string& name, std::string_view bytes) {
    const fs::path path = scratch_.path() / name;
    veltrana::fixtures::write_file(path, bytes);
    return path;
  }
  // Relative names in the arguments are resolved in the scratch directory, which the double-dash
  // test relies on.
  Outcome run(const std::vector<std::string>& arguments) { return run_program(scratch_.path(), arguments); }

  // GoogleTest builds a new fixture object for each test, so a test can demand that the folder
  // holds just the files it made itself.
  veltrana::fixtures::ScratchDir scratch_;
};

constexpr std::string_view valid_text = "[SETTINGS]\nTimeZone=+01:00\n";

TEST_F(CommandLine, CheckReportsEachFileAndExitsWithTheWorstOutcome) {
  const std::string good = file("good.txt", valid_text);
  const std::string bad = file("bad.txt", "Foo=1\nTimeZone=+99\n");
  const std::string missing = (scratch_.path() / "missing.txt").string();
  const std::string empty = file("empty.txt", "");
  const std::string track = file("track.csv", "time,lat,lon\n2027-01-01T00:00:00Z,60.1,7.5\n");
  const std::string none =
      ": error: The file names none of the 10 R-7350 settings, so it is not a configuration.\n";

  struct Case {
    std::vector<std::string> files;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{good}, 0, "", ""},
      {{bad}, 1, bad + ": warning: Unknown key: Foo\n" + bad + ": error: Invalid time zone.\n", ""},
      {{good, bad}, 1, bad + ": warning: Unknown key: Foo\n" + bad + ": error: Invalid time zone.\n", ""},
      // Read as the defaults, which are valid, but not a configuration.
      {{empty}, 1, empty + none, ""},
      {{good, track},
       1,
       track + ": warning: Ignored line: time,lat,lon\n" + track +
           ": warning: Ignored line: 2027-01-01T00:00:00Z,60.1,7.5\n" + track + none,
       ""},
      {{missing, good}, 2, "", missing + ": No such file or directory (os error 2)\n"},
      {{bad, missing},
       2,
       bad + ": warning: Unknown key: Foo\n" + bad + ": error: Invalid time zone.\n",
       missing + ": No such file or directory (os error 2)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.files));
    std::vector<std::string> arguments = {"check"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST_F(CommandLine, FilesThatAreNoConfigurationAreRefusedWithASentence) {
  std::string large(100 * 1024 * 1024, 'x');
  const std::string huge = file("huge.txt", large);
  // clear() keeps the capacity; shrink_to_fit() asks for the 100 MiB back before the six program
  // runs below.
  large.clear();
  large.shrink_to_fit();
  // The length is given because the literal contains NUL bytes: without it the string would end at
  // the first one, after 8 of the 18 bytes.
  const std::string binary = file("binary.bin", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18));
  const std::string folder = (scratch_.path() / "folder").string();
  fs::create_directory(folder);

  for (const auto& path : {huge, binary, folder}) {
    for (const std::string subcommand : {"check", "format"}) {
      SCOPED_TRACE(subcommand + " " + path);
      const Outcome outcome = run({subcommand, path});
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.out, "");
      EXPECT_THAT(outcome.err, StartsWith(path + ": "));
      // Exactly one line feed means one sentence per refused path, with none of the file's
      // contents spilled after it.
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    }
  }
  EXPECT_EQ(fs::file_size(huge), 100u * 1024 * 1024) << "a refused file is left as it was";
}

TEST_F(CommandLine, APathThatIsNotUtf8IsReadAndNamedAsGiven) {
  // The bytes 0xFF and 0xFE occur in no valid UTF-8 text, while a Linux file name may hold them.
  // The output must repeat them unchanged, without replacement characters.
  const std::string path = file("conf\xff\xfe.txt", "TimeZone=+99\n");
  const Outcome checked = run({"check", path});
  EXPECT_EQ(checked.status, 1);
  EXPECT_EQ(checked.out, path + ": error: Invalid time zone.\n");
  const Outcome formatted = run({"format", "--in-place", path});
  // format rewrites the layout and does not judge the values: the zone that check has just refused
  // is kept, and the status is 0.
  EXPECT_EQ(formatted.status, 0) << formatted.err;
  EXPECT_THAT(veltrana::fixtures::read_file(path), HasSubstr("TimeZone=+99\n"));
}

TEST_F(CommandLine, FormatPrintsTheCanonicalTextAndInPlaceReplacesTheWholeFile) {
  // Longer than its canonical text, so that a write over the old bytes would leave a tail behind.
  std::string messy = "; a comment the writer drops\r\n\r\nformat = gpx\r\nUnknown=1\r\n";
  messy += std::string(4000, ';') + "\r\n";
  const std::string path = file("CONFIG.TXT", messy);

  const Outcome printed = run({"format", path});
  EXPECT_EQ(printed.status, 0) << printed.err;
  EXPECT_EQ(printed.err, "");
  EXPECT_THAT(printed.out, StartsWith("[SETTINGS]\n"));
  // The input says "format = gpx", so the spelling of the key, the spacing and the case of the
  // value are all normalised.
  EXPECT_THAT(printed.out, HasSubstr("\nFormat=GPX\n"));
  EXPECT_EQ(veltrana::fixtures::read_file(path), messy) << "without --in-place the file is not touched";

  const Outcome replaced = run({"format", path, "--in-place"});
  EXPECT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.out, "");
  // Both modes must give the same bytes; the text printed before the replacement is the reference.
  EXPECT_EQ(veltrana::fixtures::read_file(path), printed.out);
  EXPECT_EQ(veltrana::fixtures::folder_entries(scratch_.path()), std::vector<std::string>{"CONFIG.TXT"})
      << "no temporary file is left beside it";
}

// Lost output is a failure, or "format f > tmp && cp tmp f" empties f on a full disk.
TEST_F(CommandLine, OutputThatCannotBeWrittenIsOneSentenceAndExitTwo) {
  const std::string good = file("good.txt", valid_text);
  const std::string bad = file("bad.txt", "Foo=1\nTimeZone=+99\n");
  const std::vector<std::vector<std::string>> cases = {
      {"format", good},
      {"check", bad},
      {"check", good, bad},
      {"profiles", "show", "default"},
      {"profiles", "export", "default"},
      {"--help"},
      {"help", "format"},
      {"write", "--help"},
      {"--version"},
  };
  struct Target {
    std::string path;  // empty: stdout closed
    int error_number;
  };
  for (const Target& target : {Target{"/dev/full", ENOSPC}, Target{"", EBADF}}) {
    for (const auto& arguments : cases) {
      SCOPED_TRACE(target.path + " " + testing::PrintToString(arguments));
      const Outcome outcome = run_with_stdout(scratch_.path(), arguments, target.path);
      EXPECT_EQ(outcome.status, 2);
      EXPECT_EQ(outcome.err, "veltrana-config: cannot write the output: " +
                                 veltrana::system_error_text(target.error_number) + "\n");
    }
  }
  // A closed stdout that is never written to has lost nothing, as with coreutils.
  const Outcome silent = run_with_stdout(scratch_.path(), {"check", good}, "");
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.err, "");
}

// As a text editor saves: the file keeps its mode and owner, and what the user cannot or should not
// replace in one step is refused and left as it was.
TEST_F(CommandLine, FormatInPlaceKeepsModeAndOwnerAndRefusesWhatItMustNotReplace) {
  const std::string messy = "format = gpx\n";
  struct Case {
    std::string name;
    mode_t mode;
    bool foreign_owner;  // owned by another user and group (root only)
    bool hard_link;
    std::string err;  // empty when it is replaced
  };
  const std::vector<Case> cases = {
      {"private.txt", 0600, false, false, ""},
      {"shared.txt", 02664, false, false, ""},
      {"theirs.txt", 0640, true, false, ""},
      {"read-only.txt", 0444, false, false, "is read-only, so it was not replaced."},
      {"linked.txt", 0644, false, true, "has other hard links, which would keep the old text"},
  };
  const std::string expected = run({"format", file("plain.txt", messy)}).out;
  ASSERT_THAT(expected, HasSubstr("Format=GPX"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.foreign_owner && ::geteuid() != 0) continue;  // only root can hand a file to another user
    const fs::path path = file(c.name, messy);
    const fs::path link = scratch_.path() / ("link-to-" + c.name);
    if (c.hard_link) fs::create_hard_link(path, link);
    if (c.foreign_owner) {
      ASSERT_EQ(::chown(path.c_str(), 4242, 4343), 0);
    }
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const Outcome outcome = run({"format", "--in-place", path.string()});
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    if (c.err.empty()) {
      EXPECT_EQ(outcome.status, 0) << outcome.err;
      EXPECT_EQ(outcome.err, "");
      EXPECT_EQ(veltrana::fixtures::read_file(path), expected);
    } else {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_THAT(outcome.err, StartsWith(path.string() + ": \u201C" + path.string() + "\u201D " + c.err));
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
      EXPECT_EQ(veltrana::fixtures::read_file(path), messy);
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (c.hard_link) {
        EXPECT_TRUE(fs::equivalent(path, link));
      }
    }
    fs::remove(link);
  }
  for (const auto& entry : veltrana::fixtures::folder_entries(scratch_.path()))
    EXPECT_FALSE(entry.starts_with(".")) << "a temporary file is left: " << entry;
}

// Upper-casing can make a text three times longer ("ΐ" becomes "Ϊ́"): what the reader would refuse to
// open again is not written, neither to stdout nor in place.
TEST_F(CommandLine, FormatRefusesATextThatWouldGrowPastWhatTheReaderOpens) {
  std::string grows = "[SETTINGS]\nTimeZone=";
  for (int letter = 0; letter < 300000; ++letter) grows += "\u0390";
  grows += "\n";
  const std::string path = file("grows.txt", grows);
  for (const auto& arguments : {std::vector<std::string>{"format", path}, {"format", "--in-place", path}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err,
                StartsWith(path + ": As the window writes it, the text would be larger than 1 MiB"));
    EXPECT_EQ(veltrana::fixtures::read_file(path), grows);
  }
}

TEST_F(CommandLine, BadUsageIsOneLineOnStderrAndExitTwo) {
  const std::string good = file("good.txt", valid_text);
  const std::vector<std::vector<std::string>> cases = {
      {"frobnicate"},
      {"--frobnicate"},
      {"check"},
      {"check", "-x", good},
      {"format"},
      {"format", good, good},
      {"format", "--all", good},
      {"help", "frobnicate"},
      {"--version", "extra"},
      {"format", "--in-place", good, "--in-place"},
      {"write", "--profile", "A", "--profile", "B", "--yes"},
      {"history", "--csv", "--csv"},
      {"history", "--csv", "--jsonl"},
  };
  for (const auto& arguments : cases) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_THAT(outcome.err, StartsWith("veltrana-config: "));
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
  EXPECT_THAT(run({"write", "--profile", "A", "--profile", "B", "--yes"}).err,
              StartsWith("veltrana-config: write: option '--profile' is given twice"));
}

TEST_F(CommandLine, DeviceNamesTheLoggerModelAndAnUnknownOneIsRefusedWithTheKnownOnes) {
  const std::string good = file("good.txt", valid_text);
  const Outcome named = run({"--device", "r7350", "check", good});
  EXPECT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, run({"check", good}).out);

  const Outcome unknown = run({"--device", "r9000", "check", good});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(
      unknown.err,
      "veltrana-config: no logger model 'r9000'; the known ones are r7350 (see 'veltrana-config --help')\n");
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"--device"}, {"--device", "r7350"}, {"--device", "R7350", "check", good}}) {
    SCOPED_TRACE(testing::PrintToString(arguments));
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, StartsWith("veltrana-config: "));
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
}

// A build that knows a second logger model, the tests' R-9000 (an R-7350 with AltitudeUnit in [RECORD]):
// check and format go by the reader, writer and rules of the model --device names, through the same
// loading of the bundle as the shipped program's.
TEST_F(CommandLine, CheckAndFormatGoByTheLoggerModelThatDeviceNames) {
  const auto two = [&](const std::vector<std::string>& arguments) {
    return run_other_program(VELTRANA_TWO_MODEL_PROGRAM, scratch_.path(), arguments);
  };
  const std::string altitude = file("altitude.txt", "[RECORD]\nFormat=CSV\naltitudeunit = ft\n");
  const std::string wrong = file("wrong.txt", "AltitudeUnit=KM\n");
  const std::string none = file("none.txt", "Colour=red\n");
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--device", "r9000", "check", altitude}, 0, ""},
      {{"--device", "r9000", "check", wrong}, 1, wrong + ": error: Invalid altitude unit.\n"},
      {{"--device", "r9000", "check", none},
       1,
       none + ": warning: Unknown key: Colour\n" + none +
           ": error: The file names none of the 11 R-9000 settings, so it is not a configuration.\n"},
      // The R-7350 does not know the setting, in the same build.
      {{"--device", "r7350", "check", altitude}, 0, altitude + ": warning: Unknown key: altitudeunit\n"},
      {{"--device", "r7350", "check", wrong},
       1,
       wrong + ": warning: Unknown key: AltitudeUnit\n" + wrong +
           ": error: The file names none of the 10 R-7350 settings, so it is not a configuration.\n"},
      {{"--device", "r9000", "format", altitude},
       0,
       "[SETTINGS]\nTimeZone=+00:00\nMotionDetectionMode=OFF\n\n[RECORD]\nFormat=CSV\nLogMode=1Hz\n"
       "SpeedMask=1KM\nOneTrackPerDay=OFF\nAltitudeUnit=FT\n\n[SCHEDULE]\nSchedule=OFF\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Outcome outcome = two(c.arguments);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
  }
  // With two models the run must say which, and the help says how; the shipped help does not.
  const Outcome unnamed = two({"check", altitude});
  EXPECT_EQ(unnamed.status, 2);
  EXPECT_THAT(unnamed.err, HasSubstr("r7350, r9000"));
  const Outcome help = two({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out,
            run({"--help"}).out +
                "\nBefore the subcommand, --device ID names the logger model, one of r7350, r9000.\n");
  EXPECT_THAT(run({"--help"}).out, Not(HasSubstr("--device")));
}

TEST_F(CommandLine, HelpAndVersionAnswerOnStdoutWithoutAWindow) {
  struct Case {
    std::vector<std::string> arguments;
    std::string begins;
  };
  const std::vector<Case> cases = {
      {{"--help"}, "Usage: veltrana-config"},
      {{"help"}, "Usage: veltrana-config"},
      {{"help", "check"}, "Usage: veltrana-config check FILE..."},
      {{"help", "format"}, "Usage: veltrana-config format FILE [--in-place]"},
      {{"--version"}, "veltrana-config 0.1.0\n"},
      {{"write", "--help"},
       "Usage: veltrana-config write (FILE | --profile NAME | --profile-id ID | --default)"},
      {{"write", "settings.txt", "--all", "--help"}, "Usage: veltrana-config write "},
      {{"status", "--help"}, "Usage: veltrana-config status [--json]"},
      {{"eject", "-h"}, "Usage: veltrana-config eject [--all]"},
      {{"profiles", "import", "--help"}, "Usage: veltrana-config profiles (list"},
      {{"help", "history"}, "Usage: veltrana-config history [--logger UUID] [--csv | --jsonl]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const Outcome outcome = run(c.arguments);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_THAT(outcome.out, StartsWith(c.begins));
    EXPECT_EQ(outcome.err, "");
  }
}

TEST_F(CommandLine, ColoursOnlyOnATerminalAndNeverWithNoColor) {
  file("bad.txt", "Foo=1\nTimeZone=+99\n");
  const Outcome coloured = run_on_terminal(scratch_.path(), {"check", "bad.txt"}, {});
  EXPECT_EQ(coloured.status, 1);
  // Just the severity word is wrapped in bold red, or bold yellow for a warning. The fragments
  // stop before the line end, because a terminal by default turns a line feed into CRLF.
  EXPECT_THAT(coloured.out, HasSubstr("bad.txt: \x1b[1;31merror:\x1b[0m Invalid time zone."));
  EXPECT_THAT(coloured.out, HasSubstr("bad.txt: \x1b[1;33mwarning:\x1b[0m Unknown key: Foo"));

  const Outcome asked_not = run_on_terminal(scratch_.path(), {"check", "bad.txt"}, {"NO_COLOR=1"});
  EXPECT_EQ(asked_not.status, 1);
  EXPECT_THAT(asked_not.out, HasSubstr("bad.txt: error: Invalid time zone."));
  // No escape byte of any kind may remain, not merely no colour code.
  EXPECT_EQ(asked_not.out.find('\x1b'), std::string::npos);
  // Not on a terminal (a file here), the escapes never appear either: the other tests compare exactly.
}

TEST_F(CommandLine, AFileNamedLikeAnOptionIsAFileAfterTheDoubleDash) {
  file("-odd.txt", "TimeZone=+99\n");
  // The name must be relative here: an absolute path starts with a slash and could not be taken
  // for an option.
  const Outcome outcome = run({"check", "--", "-odd.txt"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "-odd.txt: error: Invalid time zone.\n");
  EXPECT_EQ(run({"check", "-odd.txt"}).status, 2) << "before the double dash it is an unknown option";
}

// The stores' folders go only under an existing home named by an absolute path: a missing home is never
// made (as root that would make any path), and a relative one never fills the working folder.
TEST_F(CommandLine, AHomeThatIsNoFolderIsRefusedAndNothingIsMade) {
  veltrana::fixtures::TempHome home;  // also keeps USERPROFILE unset for the program
  const std::string outside = home.make_scratch_folder();
  veltrana::fixtures::write_file(outside + "/file", "not a folder");
  const std::string settings = file("valid.txt", valid_text).filename();
  struct Case {
    std::string home;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {outside + "/missing/x", "The home folder \u201C" + outside + "/missing/x\u201D does not exist."},
      {outside + "/file", "The home folder \u201C" + outside + "/file\u201D is not a folder."},
      {"relative", "HOME is \u201Crelative\u201D, which is not an absolute path."},
      {"", "Cannot resolve home directory."},
  };
  for (const auto& c : cases) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"profiles", "list"}, {"profiles", "import", settings}, {"history"}}) {
      SCOPED_TRACE(c.home + " " + testing::PrintToString(arguments));
      const Outcome outcome = run_program(scratch_.path(), arguments, {"HOME=" + c.home});
      EXPECT_EQ(outcome.status, 1);
      EXPECT_EQ(outcome.out, "");
      EXPECT_THAT(outcome.err, StartsWith("veltrana-config: " + c.sentence));
    }
  }
  EXPECT_EQ(veltrana::fixtures::folder_entries(outside), std::vector<std::string>{"file"});
  EXPECT_EQ(veltrana::fixtures::folder_entries(scratch_.path()), std::vector<std::string>{"valid.txt"});
}

// The installed helpers name the subcommands by hand: the bash completion and the manual page must offer
// every subcommand the program itself lists in its help, and nothing it does not know.
TEST_F(CommandLine, CompletionAndManualPageOfferExactlyTheProgramsSubcommands) {
  const Outcome help = run({"--help"});
  ASSERT_EQ(help.status, 0);
  std::set<std::string> listed;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    // "  veltrana-config check FILE..." yields "check". A line whose next word starts with a dash
    // does not match, and neither does one with another indentation.
    if (std::regex_search(line, match, std::regex("^  veltrana-config ([a-z]+)"))) listed.insert(match[1]);
  }
  // If the help layout changed, the set could be empty and the manual page loop below would pass
  // without checking anything.
  ASSERT_THAT(listed, ::testing::Contains("write"));

  const std::string completion = veltrana::fixtures::read_file(VELTRANA_DATA_DIR "/veltrana-config.bash");
  std::smatch words;
  // The match holds iterators into the completion string, so that string must stay alive and
  // unchanged while words is used.
  ASSERT_TRUE(std::regex_search(completion, words, std::regex("local subcommands=\"([^\"]*)\"")));
  std::set<std::string> completed;
  std::istringstream offered(words[1].str());
  for (std::string word; offered >> word;) {
    // The completion's list may mix options with subcommands; words starting with a dash are left
    // out.
    if (!word.starts_with("-")) completed.insert(word);
  }
  EXPECT_EQ(completed, listed);

  const std::string manual = veltrana::fixtures::read_file(VELTRANA_DATA_DIR "/veltrana-config.1");
  for (const std::string& subcommand : listed) {
    // An entry is a .TP line followed by a .B, .BI or .BR line. The word boundaries keep a
    // subcommand from matching inside a longer word.
    EXPECT_TRUE(std::regex_search(manual, std::regex("\\n\\.TP\\n\\.B[IR]? [^\\n]*\\b" + subcommand + "\\b")))
        << "the manual page has no entry for " << subcommand;
  }
}

}  // namespace

namespace {

// The pseudo-locale en_XA, made by the build from the template: every text of the catalogue marked ⟦…⟧
// and accented, so that a text the catalogue does not reach shows plain.
TEST_F(CommandLine, HelpAndErrorsSpeakTheLanguageOfTheEnvironment) {
  const std::vector<std::string> pseudo = speaking("en_XA");
  const Outcome help = run_program(scratch_.path(), {"--help"}, pseudo);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("⟦Úšáĝééə: veltrana-config [ŠÚBÇÓÓəMMÁÑÐÐə ...]\n")) << help.out;
  EXPECT_EQ(help.out.find("Usage"), std::string::npos) << help.out;
  // The synopses are the program's own words, which no language changes.
  EXPECT_NE(help.out.find("\n  veltrana-config check FILE...\n"), std::string::npos) << help.out;

  const Outcome subcommand = run_program(scratch_.path(), {"help", "tags"}, pseudo);
  EXPECT_EQ(subcommand.status, 0) << subcommand.err;
  EXPECT_NE(subcommand.out.find("⟦Ļíšţššə ţĥé ţááəĝš ķéþþəţ"), std::string::npos) << subcommand.out;

  const Outcome wrong = run_program(scratch_.path(), {"frobnicate"}, pseudo);
  EXPECT_EQ(wrong.status, 2);
  // The line and the sentence in it are a message each, the program's name and the argument filled in.
  EXPECT_TRUE(wrong.err.starts_with("⟦veltrana-config: ⟦úñķñóóəŵñ šúƀƀəçóɱɱááəñð 'frobnicate'")) << wrong.err;
  EXPECT_NE(wrong.err.find("'veltrana-config --ĥéļþ'"), std::string::npos) << wrong.err;
  EXPECT_EQ(wrong.err.find("unknown"), std::string::npos) << wrong.err;
  EXPECT_TRUE(wrong.err.ends_with("⟧\n")) << wrong.err;
}

// German from the program's own catalogue (po/de.po): the help's first line and an error, the program's
// name, the synopsis and the argument as they are.
TEST_F(CommandLine, HelpAndAnErrorInGerman) {
  const std::vector<std::string> german = speaking("de");
  const Outcome help = run_program(scratch_.path(), {"--help"}, german);
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_TRUE(help.out.starts_with("Aufruf: veltrana-config [SUBCOMMAND ...]\n")) << help.out;
  EXPECT_NE(help.out.find("\n  veltrana-config check FILE...\n"), std::string::npos) << help.out;

  const Outcome wrong = run_program(scratch_.path(), {"frobnicate"}, german);
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err,
            "veltrana-config: unbekannter Unterbefehl „frobnicate“ (siehe „veltrana-config --help“)\n");
}

// The model's own findings in the user's language too: the command line hands the model the catalogue
// of the language chosen (the scripts' markers stay as they are).
TEST_F(CommandLine, TheChecksFindingsSpeakTheUsersLanguage) {
  const std::string path = file("bad.txt", "[SETTINGS]\nFoo=1\nTimeZone=25:00\n").string();
  const struct {
    const char* language;
    const char* warning;
    const char* error;
  } cases[] = {
      {"de", "warning: Unbekannter Schlüssel: Foo\n", "error: Ungültige Zeitzone.\n"},
      {"fr", "warning: Clé inconnue\u202f: Foo\n", "error: Fuseau horaire non valide.\n"},
      {"es", "warning: Clave desconocida: Foo\n", "error: Zona horaria no válida.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    const Outcome checked = run_program(scratch_.path(), {"check", path}, speaking(c.language));
    EXPECT_EQ(checked.status, 1) << checked.err;
    const std::string said = checked.out + checked.err;
    EXPECT_NE(said.find(path + ": " + c.warning), std::string::npos) << said;
    EXPECT_NE(said.find(path + ": " + c.error), std::string::npos) << said;
  }
}

// In the C locale the C library ignores LANGUAGE, and the output is the English source byte for byte.
TEST_F(CommandLine, TheCLocaleKeepsTheEnglishWhateverLanguageIsAsked) {
  const Outcome english = run_program(scratch_.path(), {"frobnicate"}, {"LC_ALL=C", "LANGUAGE="});
  for (const char* language : {"en_XA", "de"}) {
    const Outcome asked =
        run_program(scratch_.path(), {"frobnicate"}, {"LC_ALL=C", std::string("LANGUAGE=") + language});
    EXPECT_EQ(asked.err, "veltrana-config: unknown subcommand 'frobnicate' (see 'veltrana-config --help')\n");
    EXPECT_EQ(asked.err, english.err);
    EXPECT_EQ(run_program(scratch_.path(), {"--help"}, {"LC_ALL=C", std::string("LANGUAGE=") + language}).out,
              run_program(scratch_.path(), {"--help"}, {"LC_ALL=C", "LANGUAGE="}).out);
  }
}

}  // namespace
