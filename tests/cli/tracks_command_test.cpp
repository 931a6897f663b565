// `tracks` as the user runs it, on the page's track fixtures (ui/src/tracks/fixtures), whose figures
// the page's tests work out by hand; here the program must print the same, in the zone it runs in.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/program_run.hpp"
#include "common/fixtures.hpp"

namespace {

using ::testing::HasSubstr;
namespace fs = std::filesystem;
using veltrana::testing::Outcome;
using veltrana::testing::run_program;

// In this file `fixtures` is the folder of track files, so the helpers of the same name are
// written out as veltrana::fixtures.
const fs::path fixtures = VELTRANA_TRACK_FIXTURES;

class TracksCommand : public ::testing::Test {
 protected:
  // The zone goes to the child process alone and the test's own TZ stays as it is. spawn_program
  // puts these entries ahead of the inherited ones, so a getenv that takes the first match finds
  // this TZ and not the machine's.
  Outcome run(const std::vector<std::string>& arguments, const std::string& zone = "UTC") {
    // The files' times are inputs: a clock shifted for the whole run (as CI shifts it) would shift what
    // stat reports of them too.
    return run_program(scratch_.path(), arguments, {"TZ=" + zone, "NO_FAKE_STAT=1"});
  }
  veltrana::fixtures::ScratchDir scratch_;
};

TEST_F(TracksCommand, PrintsOneLinePerTrackInTheZoneItRunsIn) {
  struct Case {
    std::string zone;
    std::string walk;
    std::string midnight;
  };
  // Kiritimati is 14 hours ahead of UTC, so the same instants move over a date line: 08:00 becomes
  // 22:00 on the same day, 12:00 becomes 02:00 on the next, and the New Year track lies wholly in
  // 2025.
  const Case cases[] = {
      {"UTC", "2024-05-04 08:00:00 +0000 to 2024-05-04 08:03:00 +0000",
       "2024-12-31 23:59:58 +0000 to 2025-01-01 00:00:01 +0000"},
      {"Pacific/Kiritimati", "2024-05-04 22:00:00 +1400 to 2024-05-04 22:03:00 +1400",
       "2025-01-01 13:59:58 +1400 to 2025-01-01 14:00:01 +1400"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const Outcome outcome =
        run({"tracks", fixtures / "walk.gpx", fixtures / "midnight-antimeridian.nmea",
             fixtures / "bad-checksum.nmea", fixtures / "drive.csv", fixtures / "empty.gpx"},
            c.zone);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    const std::string f = fixtures.string() + "/";
    // Lines come in the order of the arguments. The midnight track checks that time and longitude
    // both wrap: 334 m in 3 s is about 111 m/s, or 400 km/h, where a wrong wrap would give a huge
    // distance. The empty file is reported on stdout and leaves the status at 0.
    EXPECT_EQ(outcome.out,
              f + "walk.gpx: gpx, Morning walk, " + c.walk +
                  ", 3 min 00 s, 5 points, 300 m, top speed 6.0 km/h\n" + f +
                  "midnight-antimeridian.nmea: nmea, " + c.midnight +
                  ", 3 s, 4 points, 334 m, top speed 400.3 km/h\n" + f + "bad-checksum.nmea: nmea, " +
                  (c.zone == "UTC" ? "2024-05-04 12:00:00 +0000 to 2024-05-04 12:00:20 +0000"
                                   : "2024-05-05 02:00:00 +1400 to 2024-05-05 02:00:20 +1400") +
                  ", 20 s, 2 points, 222 m, top speed 40.0 km/h, 1 line skipped\n" + f + "drive.csv: csv, " +
                  (c.zone == "UTC" ? "2024-05-04 12:00:00 +0000 to 2024-05-04 12:00:20 +0000"
                                   : "2024-05-05 02:00:00 +1400 to 2024-05-05 02:00:20 +1400") +
                  ", 20 s, 4 points, 334 m, top speed 40.0 km/h, 1 line skipped\n" + f +
                  "empty.gpx: not a track: The file is empty.\n");
  }
}

TEST_F(TracksCommand, JsonGivesTheFiguresWithUtcTimes) {
  const fs::path fusion = scratch_.path() / "REC0001.FUSION";
  veltrana::fixtures::write_file(fusion, std::string(3000, '\x01'));
  // The first entry is the access time, the second the modification time. 1714800000 is 05:20:00
  // UTC on 4 May 2024, which the JSON must show as "modified".
  const timespec times[2] = {{.tv_sec = 1714800000, .tv_nsec = 0}, {.tv_sec = 1714800000, .tv_nsec = 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, fusion.c_str(), times, 0), 0);

  // The zone is far from UTC on purpose: a local time slipping into the JSON would be 14 hours
  // off.
  const Outcome outcome = run({"tracks", "--json", fixtures / "walk.gpx", fusion}, "Pacific/Kiritimati");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const auto json = nlohmann::json::parse(outcome.out);
  ASSERT_EQ(json.size(), 2u);
  const auto& walk = json[0]["tracks"][0];
  EXPECT_EQ(json[0]["kind"], "gpx");
  EXPECT_EQ(walk["start"], "2024-05-04T08:00:00Z");
  EXPECT_EQ(walk["end"], "2024-05-04T08:03:00Z");
  EXPECT_EQ(walk["points"], 5);
  EXPECT_EQ(walk["spikes"], 1);
  EXPECT_NEAR(walk["distanceMetres"].get<double>(), 300.226, 0.001);
  // The same figures as in the text line before rounding: 1.66792 m/s times 3.6 is 6.0 km/h, and
  // 300.226 m is printed as 300 m.
  EXPECT_NEAR(walk["topSpeedMetresPerSecond"].get<double>(), 1.66792, 0.00001);
  EXPECT_EQ(json[1]["kind"], "fusion");
  EXPECT_EQ(json[1]["size"], 3000);
  EXPECT_EQ(json[1]["modified"], "2024-05-04T05:20:00Z");
  EXPECT_EQ(json[1]["tracks"], nlohmann::json::array());
}

TEST_F(TracksCommand, AFileThatCannotBeReadIsOneLineAndTheOthersGoOn) {
  const fs::path huge = scratch_.path() / "huge.nmea";
  veltrana::fixtures::write_file(huge, "");
  // Sparse: refused on its size before a byte of it is read.
  fs::resize_file(huge, 256ull * 1024 * 1024 + 1);
  const fs::path missing = scratch_.path() / "missing.gpx";
  const Outcome outcome = run({"tracks", huge, missing, scratch_.path(), fixtures / "walk.gpx"});
  // One unreadable path is enough for status 2, although walk.gpx is still printed. An empty file,
  // which can be read, does not count as such a failure.
  EXPECT_EQ(outcome.status, 2);
  // The three failures differ in kind: one byte over the limit, a path that does not exist, and a
  // folder given as a file. Each line starts with its path, in argument order.
  EXPECT_EQ(outcome.err, huge.string() +
                             ": The file is larger than 256 MiB, more than a track file is read, so it was "
                             "not read.\n" +
                             missing.string() + ": No such file or directory (os error 2)\n" +
                             scratch_.path().string() + ": Is a directory (os error 21)\n");
  EXPECT_THAT(outcome.out, HasSubstr("walk.gpx: gpx, Morning walk, "));
}

TEST_F(TracksCommand, BadUsageIsOneLineAndExitTwo) {
  // No file at all, then an option `tracks` does not take. Unreadable files also end with 2, but
  // their lines start with the path, so the prefix checked below tells a usage error from a
  // failure to open a.gpx.
  for (const auto& arguments : {std::vector<std::string>{"tracks"}, {"tracks", "--csv", "a.gpx"}}) {
    const Outcome outcome = run(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_THAT(outcome.err, ::testing::StartsWith("veltrana-config: tracks"));
    EXPECT_EQ(outcome.out, "");
  }
}

}  // namespace
