// The program's drive events as the shell runs them: the watch starts when the shell starts the event
// sources, each change it reports goes out as one event, the watch command answers whether it runs, and
// stopping ends the watch. The watch here is a stand-in that the test fires from a thread of its own, as
// the volume module's watcher does.

#include "lib/drive_events.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/dispatch_command.hpp"

namespace veltrana {
namespace {

using nlohmann::ordered_json;

// Answers the watch command in the given context.
ordered_json watch_answer(const CommandContext& context, const std::string& device_id) {
  std::vector<CommandReply> replies;
  const bool known = dispatch_command(
      CommandRequest{"watch_device_drives", nlohmann::json{{"deviceId", device_id}}},
      [&replies](CommandReply reply) { replies.push_back(std::move(reply)); }, context);
  EXPECT_TRUE(known);
  if (replies.size() != 1 || !replies[0].ok) {
    ADD_FAILURE() << "no single success";
    return nullptr;
  }
  return replies[0].value;
}

// What the shell's sink received, from whichever thread sent it.
struct Received {
  std::mutex mutex;
  std::vector<std::pair<std::string, ordered_json>> events;

  shell::EventSink sink() {
    return [this](std::string_view name, const ordered_json& payload) {
      const std::lock_guard lock(mutex);
      events.emplace_back(std::string(name), payload);
    };
  }
};

// A watch the test fires: `changed` as the watch was given it, and how often it was stopped.
struct StandInWatch {
  std::function<void()> changed;
  int stops = 0;
  bool active = true;

  StartDriveWatch starter() {
    return [this](std::string_view, std::function<void()> on_change) {
      changed = std::move(on_change);
      if (!active) return volume::DriveWatch{};
      return volume::DriveWatch([this] { ++stops; });
    };
  }
};

TEST(DriveWatchContext, TheWatchCommandAnswersWhetherTheDevicesLoggersAreWatched) {
  const volume::VolumeHost host = volume::this_host();
  auto state = std::make_shared<DriveWatchState>("r7350");
  const CommandContext without_watch(host);
  const CommandContext with_watch(host, state);

  EXPECT_EQ(watch_answer(without_watch, "r7350"), false);
  EXPECT_EQ(watch_answer(with_watch, "r7350"), false) << "not started yet";
  state->set_active(true);
  EXPECT_EQ(watch_answer(with_watch, "r7350"), true);
  for (const std::string& other :
       std::vector<std::string>{"R7350", "r7350 ", "", std::string("r7350\0", 6)}) {
    EXPECT_EQ(watch_answer(with_watch, other), false) << other;
  }
  EXPECT_EQ(watch_answer(without_watch, "r7350"), false);
  state->set_active(false);
  EXPECT_EQ(watch_answer(with_watch, "r7350"), false);
}

TEST(DriveEvents, EachChangeIsOneEventUntilTheWatchStops) {
  StandInWatch watch;
  auto state = std::make_shared<DriveWatchState>("r7350");
  const CommandContext context(volume::this_host(), state);
  Received received;

  const shell::StopEvents stop = drive_change_events(watch.starter(), state)(received.sink());
  ASSERT_TRUE(watch.changed);
  EXPECT_EQ(watch_answer(context, "r7350"), true);

  // The watcher reports from a thread of its own.
  std::thread watcher([&watch] {
    watch.changed();
    watch.changed();
  });
  watcher.join();
  const std::pair<std::string, ordered_json> event{"device-drives-changed", {{"deviceId", "r7350"}}};
  EXPECT_EQ(received.events, (std::vector{event, event}));
  EXPECT_EQ(received.events[0].second.dump(), R"({"deviceId":"r7350"})");

  EXPECT_EQ(watch.stops, 0);
  stop();
  EXPECT_EQ(watch.stops, 1);
  EXPECT_EQ(watch_answer(context, "r7350"), false);
}

TEST(DriveEvents, AWatchThatCouldNotStartLeavesThePageAsking) {
  StandInWatch watch;
  watch.active = false;
  auto state = std::make_shared<DriveWatchState>("r7350");
  const CommandContext context(volume::this_host(), state);
  Received received;

  const shell::StopEvents stop = drive_change_events(watch.starter(), state)(received.sink());
  EXPECT_EQ(watch_answer(context, "r7350"), false);
  stop();
  EXPECT_EQ(watch_answer(context, "r7350"), false);
  EXPECT_TRUE(received.events.empty());
}

TEST(DriveEvents, EveryDeviceIsWatchedAndEachChangeNamesItsDevice) {
  std::map<std::string, std::function<void()>> changed;
  int stops = 0;
  const StartDriveWatch starter = [&](std::string_view device_id, std::function<void()> on_change) {
    changed[std::string(device_id)] = std::move(on_change);
    // The second device's watch cannot start: the first one's still runs.
    if (device_id == "r9000") return volume::DriveWatch{};
    return volume::DriveWatch([&stops] { ++stops; });
  };
  auto state = std::make_shared<DriveWatchState>(std::vector<std::string>{"r7350", "r9000"});
  const CommandContext context(volume::this_host(), state);
  Received received;

  const shell::StopEvents stop = drive_change_events(starter, state)(received.sink());
  ASSERT_EQ(changed.size(), 2u);
  EXPECT_EQ(watch_answer(context, "r7350"), true);
  EXPECT_EQ(watch_answer(context, "r9000"), false);

  changed["r9000"]();
  changed["r7350"]();
  const std::vector<std::pair<std::string, ordered_json>> expected{
      {"device-drives-changed", {{"deviceId", "r9000"}}}, {"device-drives-changed", {{"deviceId", "r7350"}}}};
  EXPECT_EQ(received.events, expected);

  stop();
  EXPECT_EQ(stops, 1);
  EXPECT_EQ(watch_answer(context, "r7350"), false);
}

}  // namespace
}  // namespace veltrana
