// The icon the About dialog shows comes from the executable, byte for byte the program's icon file, so
// it shows without an installed icon theme.
#include "lib/program_icon.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace veltrana {
namespace {

TEST(ProgramIcon, IsTheIconFileAsPngData) {
  const Expected<std::string> icon = program_icon_png();
  ASSERT_TRUE(icon) << icon.error();
  std::ifstream file(VELTRANA_ICON_FILE, std::ios::binary);
  ASSERT_TRUE(file) << VELTRANA_ICON_FILE;
  const std::string expected((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(icon.value().starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(icon.value(), expected);
}

}  // namespace
}  // namespace veltrana
