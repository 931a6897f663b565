/*
 * Checks the local time text for people, the UTC text for machines, and the readers that take
 * machine forms back. The tests share one fixed moment, so the expected texts can be worked out by
 * hand. The local cases change the time zone through an object that lives for one round of the
 * loop.
 */
#include "support/time_text.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/fixtures.hpp"

namespace veltrana {
namespace {

using std::chrono::sys_seconds;
namespace fixtures = veltrana::fixtures;

constexpr sys_seconds moment{std::chrono::seconds{1798928758}};  // 2027-01-02T22:25:58Z

// A person reads the zone's own date, hour and offset; a zone with a half hour keeps its minutes.
TEST(TimeText, LocalTimeIsTheZonesWithItsOffset) {
  struct Case {
    const char* zone;
    sys_seconds at;
    std::string shown;
  };
  // At +14 hours 22:25:58 passes midnight and becomes 12:25:58 on January 3. January 2 plus 180
  // days is July 1, and Oslo's two hours of summer time carry it into July 2.
  const std::vector<Case> cases = {
      {"UTC", moment, "2027-01-02 22:25:58 +0000"},
      {"Pacific/Kiritimati", moment, "2027-01-03 12:25:58 +1400"},
      {"America/St_Johns", moment, "2027-01-02 18:55:58 -0330"},
      {"Europe/Oslo", moment + std::chrono::days{180}, "2027-07-02 00:25:58 +0200"},  // summer time
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const fixtures::TimeZone zone(c.zone);
    EXPECT_EQ(local_time_text(c.at), c.shown);
  }
  const fixtures::TimeZone far("Pacific/Kiritimati");
  EXPECT_EQ(utc_time_text(moment), "2027-01-02T22:25:58Z") << "the machine form follows no zone";
}

TEST(TimeText, ReadsOnlyTheFormsItWrites) {
  struct Case {
    std::string text;
    std::optional<sys_seconds> utc;
    std::optional<sys_seconds> epoch;
  };
  // Each text goes to both readers, so a form one accepts must be refused by the other. Second -1
  // is a valid time just before the epoch and not a failure mark.
  const std::vector<Case> cases = {
      {"2027-01-02T22:25:58Z", moment, std::nullopt},
      {"1970-01-01T00:00:00Z", sys_seconds{}, std::nullopt},
      {"1969-12-31T23:59:59Z", sys_seconds{std::chrono::seconds{-1}}, std::nullopt},
      {"2027-02-30T00:00:00Z", std::nullopt, std::nullopt},  // no such day
      {"2027-01-02T22:25:58+01:00", std::nullopt, std::nullopt},
      {"2027-01-02T22:25:58Z ", std::nullopt, std::nullopt},
      {"2027-01-02 22:25:58", std::nullopt, std::nullopt},
      {"1798928758", std::nullopt, moment},
      {"0", std::nullopt, sys_seconds{}},
      {"", std::nullopt, std::nullopt},
      {"17989x", std::nullopt, std::nullopt},
      {"99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_utc_time(c.text), c.utc);
    EXPECT_EQ(read_epoch_seconds(c.text), c.epoch);
  }
}

}  // namespace
}  // namespace veltrana
