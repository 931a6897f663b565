#include "support/ascii.hpp"

#include <gtest/gtest.h>

#include <string>

namespace veltrana {
namespace {

TEST(AsciiCase, OnlyAToZFold) {
  EXPECT_EQ(ascii_lowercase("R-7350 Config.TXT @[`{"), "r-7350 config.txt @[`{");
  // Non-ASCII bytes stay as they are, whatever the locale would do with them.
  EXPECT_EQ(ascii_lowercase("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89");
  EXPECT_EQ(ascii_upper('q'), 'Q');
  EXPECT_EQ(ascii_upper('@'), '@');
  EXPECT_TRUE(is_ascii_letter('Z'));
  EXPECT_FALSE(is_ascii_letter('['));
}

TEST(AsciiCase, EqualityIgnoresOnlyAsciiCase) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"R-7350", "r-7350", true},
      {"r-7350", "R-7350", true},
      {"R-7350", "R-7350 ", false},     // length counts
      {"\xC3\x89", "\xC3\xA9", false},  // É and é: not ASCII, so not folded
      {"@", "`", false},                // neighbours of the letters in the table
      {"[", "{", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(equal_ignoring_ascii_case(c.a, c.b), c.equal) << c.a << " / " << c.b;
}

}  // namespace
}  // namespace veltrana
