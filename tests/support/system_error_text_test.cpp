#include "support/system_error_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace veltrana {
namespace {

TEST(SystemErrorText, CarriesTheMessageAndTheNumber) {
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EROFS), "Read-only file system (os error 30)");
  EXPECT_EQ(system_error_text(ENOSPC), "No space left on device (os error 28)");
}

}  // namespace
}  // namespace veltrana
