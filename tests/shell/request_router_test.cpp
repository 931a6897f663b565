/*
 * Drives route_request from the arrival of a request to the reply that reaches the page, with real
 * worker threads and a hand-run main thread. Requests for commands and dialogs go through the
 * lanes of a Page; their outcome waits in its main queue until the test runs it, and then lands in
 * the page's records. Menu and notification requests, when their plugin is on, are settled inside
 * route_request itself, so those tests look at the result before running the queue. Gates hold a
 * command in place, which lets a test show what can go on beside it and what must wait.
 */
#include "shell/request_router.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "main_queue.hpp"

namespace veltrana::shell {
namespace {

using nlohmann::json;

// Records what reached the page, and runs the main thread's side of the shell.
struct Page {
  // Must stay declared before the lanes. Members are destroyed in reverse order, and the poster
  // given to the lanes points at this queue, so it has to outlive them.
  testing::MainQueue main;
  CommandLanes lanes{main.poster()};
  // The raw text and the parsed form of the same reply, at the same index in both lists. Neither
  // list has a lock, so replies have to arrive on the test's own thread, which they do when the
  // test runs the queue.
  std::vector<std::string> envelopes;
  std::vector<CommandReply> replies;
  // The callback keeps a pointer to this page, so the page must live as long as a reply that may
  // still be sent.
  std::shared_ptr<OnceReply> reply_for(const std::string& command) {
    return std::make_shared<OnceReply>(command, [this](const std::string& envelope) {
      envelopes.push_back(envelope);
      // The ordered kind of JSON keeps the keys of a value as they were written. An envelope
      // without "ok" or "value" makes at() throw.
      const auto parsed = nlohmann::ordered_json::parse(envelope);
      replies.push_back(CommandReply{parsed.at("ok").get<bool>(), parsed.at("value")});
    });
  }
  // The values of the replies so far, in the order they reached the page.
  std::vector<std::string> answers() const {
    std::vector<std::string> values;
    // Works for text values alone: get<std::string>() throws on the null that a menu or
    // notification request answers with. Those tests compare the envelopes instead.
    for (const CommandReply& reply : replies) values.push_back(reply.value.get<std::string>());
    return values;
  }
};

// Leaves lane_of and logger_of unset, which puts the commands on one lane. Tests that pass nullptr
// as the handler expect their request to be settled before a command handler is needed.
Application with_commands(CommandHandler commands, std::vector<Plugin> plugins = {}) {
  Application application{};
  application.commands = std::move(commands);
  application.plugins = std::move(plugins);
  return application;
}

// Dialogs that fail the test when opened. The menu and notification handlers are left unset here;
// tests that need one copy this object and fill it in.
const NativeHandlers no_dialog{
    [](const OpenDialogOptions&, std::shared_ptr<OnceReply>) { FAIL() << "no dialog expected"; },
    [](const SaveDialogOptions&, std::shared_ptr<OnceReply>) { FAIL() << "no dialog expected"; },
};

// Routes one request and runs the main thread until its turn on the worker has passed.
void route(Page& page, const Application& application, const CommandRequest& request,
           const NativeHandlers& dialogs = no_dialog) {
  route_request(application, request, page.reply_for(request.command), dialogs, page.lanes);
  // One task is what a request on a lane posts. A request that is settled at once posts none, so
  // it must call route_request directly, or this would wait the full ten seconds and fail. The
  // assertion leaves just this helper and not the test, which is why callers check the number of
  // replies themselves.
  ASSERT_TRUE(page.main.run(1));
}

TEST(RequestRouting, KnownCommandRepliesOnce) {
  Page page;
  // The second answer must be dropped: the first settles the promise, and a reply can be sent
  // once.
  const Application application = with_commands([](const CommandRequest&, const ReplyChannel& reply) {
    reply({true, "other"});
    reply({true, "a second answer"});
    return true;
  });
  route(page, application, {"get_host_os", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.envelopes[0], R"({"ok":true,"value":"other"})");
}

TEST(RequestRouting, UnknownCommandIsRejectedByName) {
  Page page;
  // Returning false is how a handler says that it does not know the command; the router then
  // writes the refusal.
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return false; }),
        {"nope", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_FALSE(page.replies[0].ok);
  EXPECT_EQ(page.replies[0].value, "Command nope not found");
}

TEST(RequestRouting, ACommandThatForgetsToReplyStillSettlesThePromise) {
  Page page;
  // Returning true claims the command but no reply was made. The page would wait for ever, so the
  // router has to answer in the handler's place.
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return true; }),
        {"silent", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "Command silent was not answered");
}

TEST(RequestRouting, AnExceptionBecomesAFailureReply) {
  Page page;
  // The return type must be written out: a lambda that only throws is deduced to return void,
  // which does not fit a handler that returns bool.
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) -> bool {
          throw std::runtime_error("boom");
        }),
        {"list_profiles", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_FALSE(page.replies[0].ok);
  EXPECT_EQ(page.replies[0].value, "Command list_profiles failed: boom");
}

TEST(RequestRouting, DialogCommandGoesToTheDialogWithItsOptions) {
  Page page;
  bool command_handler_called = false;
  const Application application =
      with_commands([&](const CommandRequest&, const ReplyChannel&) { return command_handler_called = true; },
                    {Plugin::dialog});
  const json args =
      json::parse(R"({"options":{"multiple":false,"filters":[{"name":"Config","extensions":["txt"]}]}})");
  const NativeHandlers dialogs{[](const OpenDialogOptions& options, std::shared_ptr<OnceReply> reply) {
                                 // A failed assertion returns from the lambda before the reply is
                                 // sent, so the checks on the answer below fail too.
                                 ASSERT_EQ(options.filters.size(), 1u);
                                 EXPECT_EQ(options.filters[0].name, "Config");
                                 reply->send({true, "/media/R-7350/CONFIG.TXT"});
                               },
                               no_dialog.save};
  route(page, application, {std::string(open_dialog_command), args}, dialogs);
  EXPECT_FALSE(command_handler_called);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "/media/R-7350/CONFIG.TXT");
}

TEST(RequestRouting, SaveDialogCommandGoesToTheSaveDialogWithItsOptions) {
  Page page;
  bool command_handler_called = false;
  const Application application =
      with_commands([&](const CommandRequest&, const ReplyChannel&) { return command_handler_called = true; },
                    {Plugin::dialog});
  // The default path is split at its last slash: "/home/ana/CONFIG.TXT" has to arrive as the
  // folder "/home/ana" and the file name "CONFIG.TXT".
  const json args = json::parse(
      R"({"options":{"defaultPath":"/home/ana/CONFIG.TXT","title":"Export","filters":[{"name":"Config","extensions":["txt"]}]}})");
  const NativeHandlers dialogs{no_dialog.open,
                               [](const SaveDialogOptions& options, std::shared_ptr<OnceReply> reply) {
                                 EXPECT_EQ(options.title, "Export");
                                 EXPECT_EQ(options.start_folder, "/home/ana");
                                 EXPECT_EQ(options.file_name, "CONFIG.TXT");
                                 ASSERT_EQ(options.filters.size(), 1u);
                                 reply->send({true, "/home/ana/Route A.txt"});
                               }};
  route(page, application, {std::string(save_dialog_command), args}, dialogs);
  EXPECT_FALSE(command_handler_called);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "/home/ana/Route A.txt");
}

TEST(RequestRouting, DialogWithBadOptionsFailsWithoutOpening) {
  struct Case {
    std::string_view command;
    const char* args;
    const char* answer;
  };
  for (const Case& c : {
           Case{open_dialog_command, R"({"options":{"multiple":"yes"}})",
                "invalid args `options` for command `plugin:dialog|open`: `multiple` is not true or false"},
           Case{save_dialog_command, R"({"options":{"title":false}})",
                "invalid args `options` for command `plugin:dialog|save`: `title` is not a string"},
       }) {
    Page page;
    // no_dialog is in force here, so a dialog that opened despite the bad options would fail the
    // test. The refusal still takes its turn on the lane, and route waits for that one task.
    route(page, with_commands(nullptr, {Plugin::dialog}), {std::string(c.command), json::parse(c.args)});
    ASSERT_EQ(page.replies.size(), 1u);
    EXPECT_FALSE(page.replies[0].ok);
    EXPECT_EQ(page.replies[0].value, c.answer);
  }
}

TEST(RequestRouting, WithoutTheDialogPluginItsCommandIsUnknown) {
  for (const std::string_view command : {open_dialog_command, save_dialog_command}) {
    Page page;
    // With no plugin named, a dialog command is treated like any other: it goes to the command
    // handler, whose false turns it into an unknown command.
    route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return false; }),
          {std::string(command), json::object()});
    ASSERT_EQ(page.replies.size(), 1u);
    EXPECT_EQ(page.replies[0].value, "Command " + std::string(command) + " not found");
  }
}

// An application that names no lanes runs everything on one, in the page's order.
TEST(RequestRouting, RepliesComeInTheOrderOfTheRequestsAndCommandsRunOffTheMainThread) {
  Page page;
  const auto main_thread = std::this_thread::get_id();
  // Written on the worker thread without a lock. This holds because one lane runs one handler at a
  // time, and the test reads the list after run(5), whose queue lock orders the handlers' writes
  // before the read.
  std::vector<std::thread::id> handler_threads;
  const Application application = with_commands(
      [&](const CommandRequest& request, const ReplyChannel& reply) {
        handler_threads.push_back(std::this_thread::get_id());
        // The first is a write to a slow drive; the others must still wait for it.
        if (request.command == "write_config_to_device")
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
        reply({true, request.command});
        return true;
      },
      {Plugin::dialog});
  std::vector<std::string> dialog_opened_after;
  const NativeHandlers dialogs{
      [&](const OpenDialogOptions&, std::shared_ptr<OnceReply> reply) {
        // Notes the last answer the page had when the dialog opened. That proves the dialog itself
        // waited its turn, which the order of the replies alone would not show.
        dialog_opened_after.push_back(page.replies.empty() ? ""
                                                           : page.replies.back().value.get<std::string>());
        reply->send({true, "chosen"});
      },
      [&](const SaveDialogOptions&, std::shared_ptr<OnceReply> reply) {
        dialog_opened_after.push_back(page.replies.empty() ? ""
                                                           : page.replies.back().value.get<std::string>());
        reply->send({true, "saved as"});
      }};
  for (const std::string& command :
       std::vector<std::string>{"write_config_to_device", std::string(open_dialog_command), "list_profiles",
                                std::string(save_dialog_command), "load_profile"}) {
    // The five requests are handed over without running the main queue in between, so the later
    // ones are already waiting while the first still sleeps.
    route_request(application, {command, json::object()}, page.reply_for(command), dialogs, page.lanes);
  }
  ASSERT_TRUE(page.main.run(5));
  EXPECT_EQ(page.answers(), (std::vector<std::string>{"write_config_to_device", "chosen", "list_profiles",
                                                      "saved as", "load_profile"}));
  // The open dialog came second, after the write; the save dialog came fourth, after the list of
  // profiles.
  EXPECT_EQ(dialog_opened_after, (std::vector<std::string>{"write_config_to_device", "list_profiles"}));
  // Two of the five requests are dialogs and never reach the command handler, so three calls
  // remain.
  ASSERT_EQ(handler_threads.size(), 3u);
  for (const std::thread::id& thread : handler_threads) EXPECT_NE(thread, main_thread);
}

// The lanes as the program names them: the drive's commands on one, everything else on the other.
CommandLane program_lane(std::string_view command) {
  for (const std::string_view drive :
       {"find_device_volume", "write_config_to_device", "eject_device_volume"}) {
    if (command == drive) return CommandLane::drive;
  }
  // A command that is not listed, even an unknown one, falls to the other lane and so cannot be
  // held up by a slow drive.
  return CommandLane::other;
}

Application with_lanes(CommandHandler commands) {
  Application application = with_commands(std::move(commands), {Plugin::dialog});
  application.lane_of = program_lane;
  return application;
}

TEST(RequestLanes, EachRequestRunsOnItsLanesOneThread) {
  Page page;
  std::mutex mutex;
  std::map<std::string, std::set<std::thread::id>> threads_of;  // by lane
  const Application application = with_lanes([&](const CommandRequest& request, const ReplyChannel& reply) {
    // The two lanes call this handler from different threads, possibly at once, so the shared map
    // needs the lock.
    const std::lock_guard lock(mutex);
    const bool drive = program_lane(request.command) == CommandLane::drive;
    threads_of[drive ? "drive" : "other"].insert(std::this_thread::get_id());
    reply({true, request.command});
    // For the unknown command the handler has already replied when it returns false. The page must
    // still see the refusal, so the returned value outweighs the reply.
    return request.command != "no_such_command";
  });
  const std::vector<std::string> commands{"find_device_volume", "list_profiles",   "write_config_to_device",
                                          "read_text_file",     "no_such_command", "eject_device_volume",
                                          "get_host_os"};
  for (const std::string& command : commands) {
    route_request(application, {command, json::object()}, page.reply_for(command), no_dialog, page.lanes);
  }
  ASSERT_TRUE(page.main.run(commands.size()));
  // The sets hold distinct thread ids: three requests ran on the drive lane and four on the other,
  // and a size of one shows that no lane used a second thread.
  ASSERT_EQ(threads_of["drive"].size(), 1u);
  ASSERT_EQ(threads_of["other"].size(), 1u);
  EXPECT_NE(*threads_of["drive"].begin(), *threads_of["other"].begin());
  EXPECT_FALSE(threads_of["drive"].contains(std::this_thread::get_id()));
  EXPECT_FALSE(threads_of["other"].contains(std::this_thread::get_id()));
  // Exactly one reply each, the unknown one refused by name.
  ASSERT_EQ(page.replies.size(), commands.size());
  EXPECT_EQ(std::ranges::count(page.answers(), "Command no_such_command not found"), 1);
  // Nothing is left in the queue after one task for each request.
  EXPECT_EQ(page.main.waiting(), 0u);
}

TEST(RequestLanes, ADriveThatHoldsDelaysNoProfileRequestNorTheDialog) {
  Page page;
  testing::Gate drive;
  const Application application = with_lanes([&](const CommandRequest& request, const ReplyChannel& reply) {
    if (request.command == "write_config_to_device") {
      // The wait is bounded. If the gate stays shut, the answer has a different text, and the
      // comparison fails instead of the test hanging.
      reply({true, drive.wait() ? "written" : "drive never released"});
    } else {
      reply({true, request.command});
    }
    return true;
  });
  const NativeHandlers dialogs{[](const OpenDialogOptions&, std::shared_ptr<OnceReply> reply) {
                                 reply->send({true, "chosen"});
                               },
                               [](const SaveDialogOptions&, std::shared_ptr<OnceReply> reply) {
                                 reply->send({true, "saved as"});
                               }};
  for (const std::string& command :
       {std::string("write_config_to_device"), std::string("find_device_volume"), std::string("save_profile"),
        std::string(open_dialog_command), std::string("list_profiles"), std::string(save_dialog_command)}) {
    route_request(application, {command, json::object()}, page.reply_for(command), dialogs, page.lanes);
  }
  // The other lane answers in full while the write holds; the drive's second request waits behind it.
  ASSERT_TRUE(page.main.run(4));
  EXPECT_EQ(page.answers(),
            (std::vector<std::string>{"save_profile", "chosen", "list_profiles", "saved as"}));
  drive.open();
  // Opening the gate lets the write finish first and then the request behind it, which adds two
  // answers at the end.
  ASSERT_TRUE(page.main.run(2));
  EXPECT_EQ(page.answers(), (std::vector<std::string>{"save_profile", "chosen", "list_profiles", "saved as",
                                                      "written", "find_device_volume"}));
}

TEST(RequestLanes, EachLaneKeepsThePagesOrder) {
  Page page;
  const Application application = with_lanes([](const CommandRequest& request, const ReplyChannel& reply) {
    // Carries the round's number in the answer, as in "list_profiles 7", so that the order can be
    // checked afterwards.
    reply({true, request.command + " " + std::get<json>(request.payload).at("n").dump()});
    return true;
  });
  constexpr int rounds = 30;
  for (int n = 0; n < rounds; ++n) {
    // The two commands alternate, so both lanes are fed at the same time. How their replies mix is
    // left open; just the order within a lane is fixed.
    for (const std::string command : {"write_config_to_device", "list_profiles"}) {
      route_request(application, {command, json{{"n", n}}}, page.reply_for(command), no_dialog, page.lanes);
    }
  }
  // Thirty rounds of two commands make sixty tasks.
  ASSERT_TRUE(page.main.run(2 * rounds));
  std::map<std::string, std::vector<std::string>> by_lane;
  // Splits the mixed answers by the text before the first space, which is the command, and keeps
  // the order in which they arrived. "list_profiles 7" goes to the list for "list_profiles".
  for (const std::string& answer : page.answers())
    by_lane[answer.substr(0, answer.find(' '))].push_back(answer);
  for (const std::string command : {"write_config_to_device", "list_profiles"}) {
    std::vector<std::string> expected;
    for (int n = 0; n < rounds; ++n) expected.push_back(command + " " + std::to_string(n));
    EXPECT_EQ(by_lane[command], expected) << command;
  }
}

// The drive lane's requests that name a logger, by its "path", as the program names them.
Application with_loggers(CommandHandler commands) {
  Application application = with_lanes(std::move(commands));
  // Replaces the lane choice of with_lanes: here every command is the drive's, so what runs side
  // by side does so because of logger_of and not because of the two lanes.
  application.lane_of = [](std::string_view) { return CommandLane::drive; };
  application.logger_of = [](const CommandRequest& request) -> std::optional<std::string> {
    const json& arguments = std::get<json>(request.payload);
    // A request without a path belongs to no single logger. The listing of drives is such a
    // request.
    if (!arguments.contains("path")) return std::nullopt;
    return arguments.at("path").get<std::string>();
  };
  return application;
}

// Two loggers' writes are under way at once: each holds until the other has started. The listing of all
// drives waits on the drive lane for neither, one logger's eject waits for its own write, and every
// request gets exactly one reply.
TEST(RequestLanes, DifferentLoggersRequestsRunAtOnceAndOneLoggersInTheirOrder) {
  Page page;
  // Atomic because the two writes count themselves from different threads.
  std::atomic<int> writes_started = 0;
  testing::Gate both_started;
  testing::Gate drive_a;
  std::mutex mutex;
  std::vector<std::string> ran;
  const Application application = with_loggers([&](const CommandRequest& request, const ReplyChannel& reply) {
    const json& arguments = std::get<json>(request.payload);
    const std::string name = request.command + " " + arguments.value("path", std::string("all"));
    if (request.command == "write_config_to_drive") {
      // Just the write that brings the count to two opens the gate. A promise can be set once, and
      // a second open() would throw.
      if (++writes_started == 2) both_started.open();
      // If the writes ran one after another, the first would wait ten seconds alone and give up.
      // Its answer would then end in ", one after another" and match none of the expected texts.
      const bool together = both_started.wait();
      // Logger A stays busy after both writes have started, so B's requests and the listing can
      // finish while A's eject has to wait.
      if (arguments.at("path") == "/media/A") drive_a.wait();
      reply({true, name + (together ? "" : ", one after another")});
    } else {
      reply({true, name});
    }
    const std::lock_guard lock(mutex);
    ran.push_back(name);
    return true;
  });
  const std::vector<std::pair<std::string, json>> requests{
      {"write_config_to_drive", {{"path", "/media/A"}}},
      {"eject_device_drive", {{"path", "/media/A"}}},
      {"write_config_to_drive", {{"path", "/media/B"}}},
      {"eject_device_drive", {{"path", "/media/B"}}},
      {"list_device_drives", json::object()},
  };
  for (const auto& [command, arguments] : requests) {
    route_request(application, {command, arguments}, page.reply_for(command), no_dialog, page.lanes);
  }
  // Both requests for B and the listing, three in all, must come through while A's write is held.
  ASSERT_TRUE(page.main.run(3));
  std::vector<std::string> answers = page.answers();
  // B's requests and the listing run independently of each other, so their replies may come in
  // varying order. Sorting makes the comparison independent of that.
  std::ranges::sort(answers);
  EXPECT_EQ(answers, (std::vector<std::string>{"eject_device_drive /media/B", "list_device_drives all",
                                               "write_config_to_drive /media/B"}));
  drive_a.open();
  ASSERT_TRUE(page.main.run(2));
  const std::vector<std::string> all = page.answers();
  // Skips the three answers checked above. The last two are not sorted, because A's write must
  // come before its eject.
  const std::vector<std::string> last(all.begin() + 3, all.end());
  EXPECT_EQ(last,
            (std::vector<std::string>{"write_config_to_drive /media/A", "eject_device_drive /media/A"}));
  EXPECT_EQ(page.replies.size(), requests.size());
  // The lanes are stopped before the queue is counted, so that a late extra reply would still be
  // seen in it.
  EXPECT_TRUE(page.lanes.stop(std::chrono::seconds(10)));
  EXPECT_EQ(page.main.waiting(), 0u);
}

TEST(RequestLanes, ADialogTheApplicationWouldPutOnTheDriveLaneStaysOnTheOther) {
  Application application = with_commands(nullptr, {Plugin::dialog});
  application.lane_of = [](std::string_view) { return CommandLane::drive; };
  // A dialog belongs to the main thread's user and must not wait behind a slow drive, so lane_for
  // overrules the application here. Ordinary commands still follow lane_of, and without one they
  // go to the other lane.
  EXPECT_EQ(lane_for(application, std::string(open_dialog_command)), CommandLane::other);
  EXPECT_EQ(lane_for(application, std::string(save_dialog_command)), CommandLane::other);
  EXPECT_EQ(lane_for(application, "write_config_to_device"), CommandLane::drive);
  EXPECT_EQ(lane_for(with_commands(nullptr), "write_config_to_device"), CommandLane::other);
}

// The menu's state is applied on the main thread as the request arrives: a held drive or a long profile
// request must not leave Write or Save looking usable after the page said otherwise.
TEST(MenuRequests, AreAppliedAtOnceWhileTheLanesAreBusy) {
  Page page;
  testing::Gate drive;
  Application application = with_lanes([&](const CommandRequest& request, const ReplyChannel& reply) {
    // One gate holds both lanes: the write on the drive's and the list of profiles on the other.
    // Two threads may wait on it because its future is a shared one.
    reply({true, drive.wait() ? request.command : "never released"});
    return true;
  });
  // with_lanes turns on the dialog plugin alone, so the list is replaced to add the menu.
  application.plugins = {Plugin::dialog, Plugin::menu};
  std::vector<std::vector<MenuItemState>> applied;
  NativeHandlers handlers = no_dialog;
  handlers.set_menu_enabled = [&](const std::vector<MenuItemState>& states) { applied.push_back(states); };
  for (const std::string command : {"write_config_to_device", "list_profiles"}) {
    route_request(application, {command, json::object()}, page.reply_for(command), handlers, page.lanes);
  }
  const std::string menu(set_menu_enabled_command);
  route_request(application, {menu, json::parse(R"({"items":{"write":false,"save":true}})")},
                page.reply_for(menu), handlers, page.lanes);
  // Checked before the main queue has been run at all: the state was applied inside route_request,
  // with both lanes still held.
  ASSERT_EQ(applied.size(), 1u);
  // The page named "write" first, but the states come sorted by name, as parse_menu_enabled gives
  // them.
  EXPECT_EQ(applied[0], (std::vector<MenuItemState>{{"save", true}, {"write", false}}));
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.envelopes[0], R"({"ok":true,"value":null})");
  drive.open();
  // Lets both held commands end and runs their two tasks while the gate, the handlers and the page
  // still exist.
  ASSERT_TRUE(page.main.run(2));
}

TEST(MenuRequests, ABadRequestIsRefusedAndAppliesNothing) {
  Application application = with_commands(nullptr, {Plugin::menu});
  const std::string menu(set_menu_enabled_command);
  // An unknown item beside a good one, a value that is not a boolean, and no items at all. In the
  // first case "save" must not be applied either.
  for (const char* args :
       {R"({"items":{"save":true,"print":false}})", R"({"items":{"save":"no"}})", R"({})"}) {
    Page page;
    NativeHandlers handlers = no_dialog;
    handlers.set_menu_enabled = [](const std::vector<MenuItemState>&) { FAIL() << "nothing may be applied"; };
    route_request(application, {menu, json::parse(args)}, page.reply_for(menu), handlers, page.lanes);
    ASSERT_EQ(page.replies.size(), 1u) << args;
    EXPECT_FALSE(page.replies[0].ok) << args;
    // The refusal was sent on the spot, and no task was posted to the main queue for it.
    EXPECT_EQ(page.main.waiting(), 0u);
  }
}

TEST(MenuRequests, WithoutTheMenuPluginTheRequestIsAnUnknownCommand) {
  Page page;
  const std::string menu(set_menu_enabled_command);
  NativeHandlers handlers = no_dialog;
  handlers.set_menu_enabled = [](const std::vector<MenuItemState>&) { FAIL() << "no menu in this host"; };
  // Uses route, unlike the tests above: with the plugin off the request takes a lane like any
  // command, and its refusal comes through the main queue.
  route(page,
        with_commands([](const CommandRequest&, const ReplyChannel&) { return false; }, {Plugin::dialog}),
        {menu, json::parse(R"({"items":{"save":true}})")}, handlers);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "Command plugin:menu|set_enabled not found");
}

TEST(MenuRequests, AHostWithoutAMenuLeavesTheRequestUnanswered) {
  Page page;
  const std::string menu(set_menu_enabled_command);
  // The plugin is on, but no_dialog has no menu handler to call. The page still gets an answer,
  // and a different one from the "not found" that it gets when the plugin is off.
  route_request(with_commands(nullptr, {Plugin::menu}), {menu, json::parse(R"({"items":{"save":true}})")},
                page.reply_for(menu), no_dialog, page.lanes);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "Command plugin:menu|set_enabled was not answered");
}

TEST(NotificationRequests, AGoodOneIsSentAtOnceBesideABusyDriveLane) {
  Page page;
  testing::Gate drive;
  Application application = with_commands(
      [&drive](const CommandRequest&, const ReplyChannel& reply) {
        reply({true, drive.wait() ? "written" : "drive never released"});
        return true;
      },
      {Plugin::notification});
  // Puts the commands on the drive lane, where the write below then holds. A notification that
  // took a lane could be stuck behind it.
  application.lane_of = [](std::string_view) { return CommandLane::drive; };
  std::vector<Notification> sent;
  NativeHandlers handlers = no_dialog;
  handlers.send_notification = [&](const Notification& notification) { sent.push_back(notification); };
  route_request(application, {"write_config_to_device", json::object()},
                page.reply_for("write_config_to_device"), handlers, page.lanes);
  const std::string notify(send_notification_command);
  route_request(application,
                {notify, json::parse(R"({"title":"Written to 2 loggers","body":"Unplug them."})")},
                page.reply_for(notify), handlers, page.lanes);
  // The main queue has not been run yet, so the notification was sent and answered within
  // route_request.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].title, "Written to 2 loggers");
  EXPECT_EQ(sent[0].body, "Unplug them.");
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.envelopes[0], R"({"ok":true,"value":null})");
  drive.open();
  // Just the held write posted a task; the notification needs none.
  ASSERT_TRUE(page.main.run(1));
}

TEST(NotificationRequests, ABadOneIsRefusedAndNothingIsSent) {
  Page page;
  const std::string notify(send_notification_command);
  NativeHandlers handlers = no_dialog;
  handlers.send_notification = [](const Notification&) { FAIL() << "nothing may be sent"; };
  route_request(with_commands(nullptr, {Plugin::notification}),
                {notify, json::parse(R"({"title":"a\u0007"})")}, page.reply_for(notify), handlers,
                page.lanes);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_FALSE(page.replies[0].ok);
  EXPECT_EQ(page.replies[0].value,
            "invalid args `title` for command `plugin:notification|send`: it holds a control character");
}

TEST(NotificationRequests, WithoutThePluginTheRequestIsAnUnknownCommand) {
  Page page;
  const std::string notify(send_notification_command);
  NativeHandlers handlers = no_dialog;
  handlers.send_notification = [](const Notification&) { FAIL() << "no notifications in this host"; };
  // The menu plugin is on and the notification plugin is not: one plugin does not bring in
  // another's commands. The request goes to the command handler and is refused there by name.
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return false; }, {Plugin::menu}),
        {notify, json::parse(R"({"title":"Done"})")}, handlers);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "Command plugin:notification|send not found");
}

}  // namespace
}  // namespace veltrana::shell
