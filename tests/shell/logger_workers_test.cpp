#include "shell/logger_workers.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "main_queue.hpp"

namespace veltrana::shell {
namespace {

using testing::Gate;
using testing::MainQueue;

TEST(LoggerWorkers, OneLoggersJobsRunOneAtATimeInOrderWhileTheLoggersInterleave) {
  MainQueue main;
  LoggerWorkers workers(main.poster());
  std::map<std::string, std::atomic<int>> running;
  std::atomic<bool> overlapped = false;
  std::map<std::string, std::vector<int>> steps;
  constexpr int jobs = 20;
  const std::vector<std::string> loggers{"/media/A", "/media/B", "/media/C"};
  for (const auto& logger : loggers) running[logger] = 0;
  for (int i = 0; i < jobs; ++i) {
    for (const auto& logger : loggers) {
      workers.submit(logger, [&, logger, i]() -> CommandWorker::MainStep {
        if (++running[logger] != 1) overlapped = true;
        --running[logger];
        return [&steps, logger, i] { steps[logger].push_back(i); };
      });
    }
  }
  ASSERT_TRUE(main.run(jobs * loggers.size()));
  EXPECT_FALSE(overlapped);
  std::vector<int> in_order;
  for (int i = 0; i < jobs; ++i) in_order.push_back(i);
  for (const auto& logger : loggers) EXPECT_EQ(steps[logger], in_order) << logger;
}

// Each logger's job holds until every logger's job has started: only jobs under way at once get there.
TEST(LoggerWorkers, DifferentLoggersJobsAreUnderWayAtOnce) {
  MainQueue main;
  LoggerWorkers workers(main.poster());
  constexpr int loggers = 4;
  std::atomic<int> started = 0;
  Gate all_started;
  std::vector<std::string> done;
  for (int logger = 0; logger < loggers; ++logger) {
    workers.submit("/media/" + std::to_string(logger), [&]() -> CommandWorker::MainStep {
      if (++started == loggers) all_started.open();
      const bool together = all_started.wait();
      return [&done, together] { done.push_back(together ? "together" : "one after another"); };
    });
  }
  ASSERT_TRUE(main.run(loggers));
  EXPECT_EQ(done, std::vector<std::string>(loggers, "together"));
}

TEST(LoggerWorkers, ThreadsAreBoundedAndLoggersThatAreDoneAreForgotten) {
  MainQueue main;
  LoggerWorkers workers(main.poster(), 2);
  Gate drive;
  for (int logger = 0; logger < 5; ++logger) {
    workers.submit("/media/" + std::to_string(logger), [&]() -> CommandWorker::MainStep {
      drive.wait();
      return nullptr;
    });
  }
  EXPECT_EQ(workers.threads(), 2u);
  EXPECT_EQ(workers.loggers(), 5u);
  drive.open();
  ASSERT_TRUE(main.run(5));
  // A step reaches the main thread just before its worker lets go of the logger: stopping waits for that.
  EXPECT_TRUE(workers.stop_by(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
  EXPECT_EQ(workers.loggers(), 0u);
  EXPECT_EQ(workers.threads(), 2u);
}

// Stopping drops the queued jobs without running them, lets the one under way finish and says whether
// it did; a job held past the bound is left behind, and its step still reaches the main thread.
TEST(LoggerWorkers, StopDropsTheQueuedJobsAndWaitsOnlyForThoseUnderWay) {
  MainQueue main;
  std::atomic<int> ran = 0;
  Gate drive;
  Gate held;
  {
    LoggerWorkers workers(main.poster());
    workers.submit("/media/A", [&]() -> CommandWorker::MainStep {
      held.open();
      drive.wait();
      ++ran;
      return nullptr;
    });
    workers.submit("/media/A", [&]() -> CommandWorker::MainStep {
      ++ran;
      return nullptr;
    });
    ASSERT_TRUE(held.wait());
    EXPECT_FALSE(workers.stop_by(std::chrono::steady_clock::now()));
    workers.submit("/media/B", [&]() -> CommandWorker::MainStep {
      ++ran;
      return nullptr;
    });
  }
  drive.open();
  ASSERT_TRUE(main.run(1));
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace veltrana::shell
