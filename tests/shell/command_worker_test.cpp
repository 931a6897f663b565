/*
 * Exercises job queues that run work on a background thread and hand a follow-up step back to the
 * main thread. The test's own thread plays the main thread: posted steps wait in a MainQueue until
 * it calls run. Gates hold a job at a known point and promises tell when it has started, so stop
 * can be tried with one job under way and others queued behind it. The queue is declared ahead of
 * the workers because it must outlive them and any thread they leave behind.
 */
#include "shell/command_worker.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "main_queue.hpp"
#include "shell/command_lanes.hpp"

namespace veltrana::shell {
namespace {

using namespace std::chrono_literals;
using testing::Gate;
using testing::MainQueue;

// Records on which thread it was released.
struct ReleaseProbe {
  // Not owned and not locked: the vector must outlive each probe that points to it.
  std::vector<std::thread::id>* releases;
  ~ReleaseProbe() { releases->push_back(std::this_thread::get_id()); }
};

TEST(CommandWorker, RunsJobsOneAtATimeOffTheMainThreadAndStepsInOrder) {
  MainQueue main;
  CommandWorker worker(main.poster());
  const auto main_thread = std::this_thread::get_id();
  std::atomic<int> running = 0;
  std::atomic<bool> overlapped = false;
  std::atomic<bool> on_main = false;
  std::vector<int> steps;
  constexpr int jobs = 20;
  for (int i = 0; i < jobs; ++i) {
    // i is captured by value because the loop moves on while the job is still queued.
    worker.submit([&, i]() -> CommandWorker::MainStep {
      // The count goes up on entry and down before the job returns, so a second job inside this
      // stretch would see 2. The sleep widens the window for such an overlap.
      if (++running != 1) overlapped = true;
      if (std::this_thread::get_id() == main_thread) on_main = true;
      std::this_thread::sleep_for(1ms);
      --running;
      // steps needs no lock: main.run calls the steps on the test's thread, which also reads the
      // vector.
      return [&steps, i] { steps.push_back(i); };
    });
  }
  ASSERT_TRUE(main.run(jobs));
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(on_main);
  std::vector<int> expected;
  for (int i = 0; i < jobs; ++i) expected.push_back(i);
  EXPECT_EQ(steps, expected);
}

TEST(CommandWorker, TheMainThreadGoesOnWhileAJobHolds) {
  MainQueue main;
  CommandWorker worker(main.poster());
  Gate drive;
  std::vector<std::string> done;
  worker.submit([&]() -> CommandWorker::MainStep {
    const bool released = drive.wait();
    return [&done, released] { done.push_back(released ? "slow" : "slow, never released"); };
  });
  // A job without a step still posts once, so run(3) below counts it although done gets only two
  // entries.
  worker.submit([]() -> CommandWorker::MainStep { return nullptr; });
  worker.submit([&]() -> CommandWorker::MainStep { return [&done] { done.push_back("quick"); }; });
  // submit returned at once; the quick job waits behind the slow one instead of overtaking it.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(main.waiting(), 0u);
  drive.open();
  ASSERT_TRUE(main.run(3));
  EXPECT_EQ(done, (std::vector<std::string>{"slow", "quick"}));
}

TEST(CommandWorker, JobsAndStepsAreReleasedOnTheMainThread) {
  MainQueue main;
  std::vector<std::thread::id> releases;
  {
    CommandWorker worker(main.poster());
    Gate drive;
    // The job and its step share one probe, so its destructor records a thread once, when the last
    // holder goes.
    worker.submit([&, probe = std::make_shared<ReleaseProbe>(&releases)]() -> CommandWorker::MainStep {
      return [probe] {};
    });
    std::promise<void> started;
    worker.submit([&]() -> CommandWorker::MainStep {
      started.set_value();
      drive.wait();
      return nullptr;
    });
    // Still queued when the worker stops: dropped without running.
    worker.submit([probe = std::make_shared<ReleaseProbe>(&releases)]() -> CommandWorker::MainStep {
      ADD_FAILURE() << "a job queued behind a stop ran";
      return nullptr;
    });
    ASSERT_TRUE(main.run(1));
    // Without this wait, stop could find the second job still queued and drop it instead of
    // letting it finish.
    started.get_future().wait();
    // stop blocks this thread while the job holds, so another thread has to open the gate.
    std::thread release_later([&] {
      std::this_thread::sleep_for(20ms);
      drive.open();
    });
    EXPECT_TRUE(worker.stop(10s));
    release_later.join();
    // This takes the post of the second job, which finished during stop; the dropped job adds
    // none.
    ASSERT_TRUE(main.run(1));
  }
  // One probe comes from the job that ran and one from the job that was dropped in the queue.
  ASSERT_EQ(releases.size(), 2u);
  for (const std::thread::id& thread : releases) EXPECT_EQ(thread, std::this_thread::get_id());
}

TEST(CommandWorker, StopLetsTheJobUnderWayFinishAndTakesNoMore) {
  MainQueue main;
  CommandWorker worker(main.poster());
  Gate drive;
  std::atomic<bool> written = false;
  std::atomic<bool> later_ran = false;
  std::promise<void> started;
  worker.submit([&]() -> CommandWorker::MainStep {
    started.set_value();
    drive.wait();
    written = true;
    return nullptr;
  });
  worker.submit([&]() -> CommandWorker::MainStep {
    later_ran = true;
    return nullptr;
  });
  started.get_future().wait();
  std::thread release_later([&] {
    std::this_thread::sleep_for(50ms);
    drive.open();
  });
  EXPECT_TRUE(worker.stop(10s));
  release_later.join();
  // stop may return true only after the job has got past the gate, so the write is already visible
  // here.
  EXPECT_TRUE(written);
  EXPECT_FALSE(later_ran);
  worker.submit([&]() -> CommandWorker::MainStep {
    later_ran = true;
    return nullptr;
  });
  std::this_thread::sleep_for(20ms);
  EXPECT_FALSE(later_ran);
  EXPECT_EQ(main.waiting(), 1u);  // only the finished job's step
}

TEST(CommandWorker, StopGivesUpOnAJobThatNeverEnds) {
  MainQueue main;
  // The job uses the gate after the worker's block has ended, so the gate lives outside it. The
  // promise may live inside, as the job touches it only before it waits.
  Gate drive;
  {
    CommandWorker worker(main.poster());
    std::promise<void> started;
    worker.submit([&]() -> CommandWorker::MainStep {
      started.set_value();
      drive.wait();
      return nullptr;
    });
    started.get_future().wait();
    EXPECT_FALSE(worker.stop(50ms));
  }
  // The drive answers at last; the left thread posts its step and ends on its own.
  drive.open();
  // Waiting for the post also keeps main and the gate alive until the left thread has used them.
  ASSERT_TRUE(main.wait_posted(1));
}

TEST(CommandLanes, StopDropsBothQueuesLetsTheQuickJobFinishAndGivesUpOnTheStuckDrive) {
  MainQueue main;
  Gate drive;
  Gate profile_folder;
  {
    CommandLanes lanes(main.poster());
    std::promise<void> drive_started;
    std::promise<void> profile_started;
    std::atomic<bool> profile_finished = false;
    std::atomic<int> queued_ran = 0;
    lanes.worker(CommandLane::drive).submit([&]() -> CommandWorker::MainStep {
      drive_started.set_value();
      drive.wait();
      return nullptr;
    });
    lanes.worker(CommandLane::other).submit([&]() -> CommandWorker::MainStep {
      profile_started.set_value();
      profile_folder.wait();
      profile_finished = true;
      return nullptr;
    });
    // Each lane gets one more job behind its blocked one; neither may run once stop is called.
    for (const CommandLane lane : {CommandLane::drive, CommandLane::other}) {
      lanes.worker(lane).submit([&]() -> CommandWorker::MainStep {
        ++queued_ran;
        return nullptr;
      });
    }
    // Both first jobs must be under way before stop, or they could be dropped like the queued
    // ones.
    drive_started.get_future().wait();
    profile_started.get_future().wait();
    std::thread release_profile_folder([&] {
      std::this_thread::sleep_for(20ms);
      profile_folder.open();
    });
    // The drive never answers within the bound: stop gives up on it rather than hang.
    EXPECT_FALSE(lanes.stop(2s));
    release_profile_folder.join();
    EXPECT_TRUE(profile_finished);
    EXPECT_EQ(queued_ran, 0);
    EXPECT_FALSE(lanes.stop(2s)) << "a second stop tells the same";
  }
  // The drive answers at last; its left thread posts its step and ends on its own.
  drive.open();
  // Two posts in all: one from the profile job and one from the drive job. The two dropped jobs
  // post nothing.
  ASSERT_TRUE(main.wait_posted(2));
}

}  // namespace
}  // namespace veltrana::shell
