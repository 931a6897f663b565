/*
 * Checks the sentence made from an errno value: the C library's message, then the number in
 * brackets. One test compares fixed sentences, the other has eight threads format unknown numbers
 * at once and looks at the collected mismatches after joining them. The expected texts are
 * English, so they hold only where the C library's messages are not translated.
 */
#include "support/system_error_text.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace veltrana {
namespace {

TEST(SystemErrorText, CarriesTheMessageAndTheNumber) {
  EXPECT_EQ(system_error_text(EACCES), "Permission denied (os error 13)");
  EXPECT_EQ(system_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(system_error_text(EROFS), "Read-only file system (os error 30)");
  EXPECT_EQ(system_error_text(ENOSPC), "No space left on device (os error 28)");
  EXPECT_EQ(system_error_text(4321), "Unknown error 4321 (os error 4321)");
}

// Commands run on several threads at once. A C library that formats an unknown number into one shared
// buffer would hand one thread another's number.
TEST(SystemErrorText, EachThreadGetsItsOwnText) {
  constexpr int thread_count = 8;
  std::vector<std::string> mismatches(thread_count);
  std::vector<std::thread> threads;
  for (int t = 0; t < thread_count; ++t) {
    threads.emplace_back([t, &mismatches] {
      for (int round = 0; round < 2000; ++round) {
        // Thread 2 in round 150 asks for 5000 + 2000 + 50 = 7050. No two threads share a number,
        // so another thread's text cannot pass.
        const int number = 5000 + t * 1000 + round % 100;
        const std::string expected =
            "Unknown error " + std::to_string(number) + " (os error " + std::to_string(number) + ")";
        const std::string text = system_error_text(number);
        // Each thread writes only its own element, so no lock is needed.
        if (text != expected && mismatches[t].empty()) mismatches[t] = text + " instead of " + expected;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (const auto& mismatch : mismatches) EXPECT_EQ(mismatch, "");
}

}  // namespace
}  // namespace veltrana
