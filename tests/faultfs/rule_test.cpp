/*
 * Checks the text form of the rules in both directions, and the name test behind names=fat,
 * without a mounted drive. Rules from the factories are formatted, parsed and compared whole, bad
 * lines must give the expected sentence, and names are tried on both sides of the border between
 * refused and allowed. Each test walks a table or a single literal, so a new field or operation is
 * covered by adding a row.
 */
#include "faultfs/rule.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltrana::faultfs {
namespace {

using namespace std::chrono_literals;

// Every kind of rule survives the trip through its text form, as the fixture and the daemon exchange it.
TEST(FaultRuleText, EveryKindOfRuleReadsBackAsItWasWritten) {
  // Some rows guard one detail of the format: the path with spaces must come last to survive, the
  // short write at 0 shows that a zero offset is not dropped, and the vanish rule carries a flag
  // without a value.
  const Rule rules[] = {
      Rule::fail(Op::open, "CONFIG.TXT.tmp", EIO),
      Rule::fail(Op::write, "CONFIG.TXT.tmp", ENOSPC).from_offset(17).once(),
      Rule::fail(Op::fsync, "CONFIG.TXT", EROFS),
      Rule::fail(Op::close, "sub dir/with spaces.txt", ENODEV).once(),
      Rule::fail(Op::rename, "*", EXDEV),
      Rule::fail(Op::unlink, "CONFIG.TXT.tmp", EBUSY),
      Rule::fail(Op::fsyncdir, ".", EIO),
      Rule::slow(Op::fsync, "CONFIG.TXT.tmp", 3000ms),
      Rule::slow(Op::read, "profile.txt", 5ms).with_error(EACCES),
      Rule::short_write("CONFIG.TXT.tmp", 0),
      Rule::vanish_on(Op::write, "CONFIG.TXT.tmp").from_offset(5),
      Rule::fat_names(Op::open),
      Rule::fat_names(Op::rename).once(),
  };
  for (const auto& rule : rules) {
    const std::string text = format_rule(rule);
    const auto parsed = parse_rule(text);
    // std::get throws on the wrong alternative, so this must stop the test before the comparison.
    // The message after << is evaluated only on failure, when the variant does hold the string.
    ASSERT_TRUE(std::holds_alternative<Rule>(parsed)) << text << ": " << std::get<std::string>(parsed);
    EXPECT_EQ(std::get<Rule>(parsed), rule) << text;
  }
}

// The space in "a b" also shows that the path runs to the end of the line instead of ending at the
// next field break.
TEST(FaultRuleText, FieldsMayComeInAnyOrderWithPathLast) {
  const auto parsed = parse_rule("error=EROFS times=once op=unlink path=a b");
  ASSERT_TRUE(std::holds_alternative<Rule>(parsed));
  EXPECT_EQ(std::get<Rule>(parsed), Rule::fail(Op::unlink, "a b", EROFS).once());
}

// A rule the daemon cannot carry out is refused with a sentence that names the fault, never half-applied.
TEST(FaultRuleText, BadRulesAreRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The rows reach different stages of parse_rule: some fail inside a field, others only in the
  // checks on the finished rule. "op=fsync at=3" passes the effect check, because an offset counts
  // as an effect, and then fails because it is no write.
  const Case cases[] = {
      {"op=frobnicate error=EIO path=a", "unknown operation 'frobnicate'; expected one of open, read, write"},
      {"op=open error=EWHAT path=a", "unknown error 'EWHAT'; expected one of EIO, ENOSPC, EROFS, ENODEV"},
      {"op=open times=twice error=EIO path=a", "times must be once or always, not 'twice'"},
      {"op=fsync delay=soon path=a", "delay must be a whole number of milliseconds, not 'soon'"},
      {"op=write at=-1 path=a", "at must be a file offset in bytes, not '-1'"},
      {"op=write vanish=yes path=a", "vanish takes no value"},
      {"op=open error path=a", "field 'error' has no value"},
      {"op=open colour=red path=a", "unknown field 'colour'"},
      {"error=EIO path=a", "a rule needs op="},
      {"op=open error=EIO", "a rule needs path= (last)"},
      {"op=open path=a", "a rule needs an effect: error=, delay=, at= or vanish"},
      {"op=fsync at=3 path=a", "at= applies to writes only"},
      {"op=open error=EINVAL names=ntfs path=*", "names must be fat, not 'ntfs'"},
      {"op=write error=EINVAL names=fat path=*", "names= applies to open (create, mkdir) and rename only"},
      {"op=open error=EIO path=", "the path is empty"},
      {"op=open error=EIO path=/CONFIG.TXT", "the path must be relative to the mount root: '/CONFIG.TXT'"},
      {"op=open error=EIO path=../outside", "the path may not hold empty, '.' or '..' parts: '../outside'"},
      {"op=open error=EIO path=a//b", "the path may not hold empty, '.' or '..' parts: 'a//b'"},
      {"op=open error=EIO path=dir/", "the path ends in '/': 'dir/'"},
  };
  for (const auto& [text, reason] : cases) {
    const auto parsed = parse_rule(text);
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << text;
    // Compares only the beginning, since the messages for unknown operations and errors go on with
    // the rest of the known names.
    EXPECT_EQ(std::get<std::string>(parsed).substr(0, std::string_view(reason).size()), reason) << text;
  }
}

// The names FAT, exFAT and NTFS refuse to make: the nine reserved characters and the control characters,
// wherever they stand; everything else, UTF-8 beyond ASCII and DEL among it, is theirs to take.
TEST(FatNames, RefusesTheReservedCharactersAndControlCharactersOnly) {
  // "\x1f.gpx" holds the highest control character that is refused; the reserved characters stand
  // at the start, in the middle and at the end of names.
  for (const std::string_view name : {"a\\b", "a:b", "a*b", "why?", "\"quoted\"", "<a", "b>", "a|b",
                                      "tab\there", "line\nend", "\x01", "\x1f.gpx"}) {
    EXPECT_TRUE(fat_refuses(name)) << name;
  }
  // The space is the lowest byte allowed, DEL lies above the control range, and the bytes of "ü"
  // would look negative as signed chars, so this row fails if the cast in fat_refuses is lost.
  for (const std::string_view name : {"walk.gpx", "R-7350 22.13.58", "Zürich, Grat.nmea", "[1] a+b=c;d.csv",
                                      "del\x7f", ".hidden", "a.b.c"}) {
    EXPECT_FALSE(fat_refuses(name)) << name;
  }
}

}  // namespace
}  // namespace veltrana::faultfs
