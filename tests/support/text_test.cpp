#include "support/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veltrana {
namespace {

TEST(Utf8, ValidityFollowsTheStandard) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},              // é
      {"\xF0\x9F\x98\x80", true},      // U+1F600
      {"a\xE9z", false},               // Latin-1 é
      {"\xC0\xAF", false},             // overlong "/"
      {"\xED\xA0\x80", false},         // surrogate
      {"\xF4\x90\x80\x80", false},     // past U+10FFFF
      {"\xE2\x82", false},             // cut short
      {std::string("a\0b", 3), true},  // NUL is valid UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

TEST(Utf8, LossyReplacesEachMaximalBadSubpart) {
  EXPECT_EQ(utf8_lossy("R-7350"), "R-7350");
  EXPECT_EQ(utf8_lossy("a\xE9z"), "a\xEF\xBF\xBDz");
  // A truncated three-byte sequence is one subpart; a lone continuation byte is another.
  EXPECT_EQ(utf8_lossy("\xE2\x82\x80\xBF"), "\xE2\x82\x80\xEF\xBF\xBD");  // U+2080, then a stray byte
  EXPECT_EQ(utf8_lossy("\xE2\x82z"), "\xEF\xBF\xBDz");
  EXPECT_EQ(utf8_lossy("\x80\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(UnicodeWhiteSpace, TrimsThePropertySetOnly) {
  EXPECT_EQ(trim_unicode_white_space("  R-7350\t"), "R-7350");
  EXPECT_EQ(trim_unicode_white_space("\xC2\x85R\xE3\x80\x80"), "R");      // U+0085, U+3000
  EXPECT_EQ(trim_unicode_white_space("\xE2\x80\x8BR"), "\xE2\x80\x8BR");  // U+200B is not white space
  EXPECT_EQ(trim_unicode_white_space("   "), "");
}

TEST(LowerCase, UsesTheFullLocaleIndependentMapping) {
  EXPECT_EQ(to_lower_full("Zebra"), "zebra");
  EXPECT_EQ(to_lower_full("\xC3\x89mile"), "\xC3\xA9mile");  // Émile
  EXPECT_EQ(to_lower_full("\xC4\xB0"), "i\xCC\x87");         // İ -> i + combining dot (full mapping)
  EXPECT_EQ(to_lower_full("\xCE\xA3"), "\xCF\x83");          // Σ alone -> σ
}

}  // namespace
}  // namespace veltrana
