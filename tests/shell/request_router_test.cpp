#include "shell/request_router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "main_queue.hpp"

namespace veltrana::shell {
namespace {

using nlohmann::json;

// Records what reached the page, and runs the main thread's side of the shell.
struct Page {
  testing::MainQueue main;
  CommandWorker worker{main.poster()};
  std::vector<CommandReply> replies;
  std::shared_ptr<OnceReply> reply_for(const std::string& command) {
    return std::make_shared<OnceReply>(command,
                                       [this](const CommandReply& reply) { replies.push_back(reply); });
  }
};

Application with_commands(CommandHandler commands, std::vector<Plugin> plugins = {}) {
  Application application{};
  application.commands = std::move(commands);
  application.plugins = std::move(plugins);
  return application;
}

const OpenDialog no_dialog = [](const OpenDialogOptions&, std::shared_ptr<OnceReply>) {
  FAIL() << "no dialog expected";
};

// Routes one request and runs the main thread until its turn on the worker has passed.
void route(Page& page, const Application& application, const CommandRequest& request,
           const OpenDialog& open_dialog = no_dialog) {
  route_request(application, request, page.reply_for(request.command), open_dialog, page.worker);
  ASSERT_TRUE(page.main.run(1));
}

TEST(RequestRouting, KnownCommandRepliesOnce) {
  Page page;
  const Application application = with_commands([](const CommandRequest&, const ReplyChannel& reply) {
    reply({true, "other"});
    reply({true, "a second answer"});
    return true;
  });
  route(page, application, {"get_host_os", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_TRUE(page.replies[0].ok);
  EXPECT_EQ(page.replies[0].value, "other");
}

TEST(RequestRouting, UnknownCommandIsRejectedByName) {
  Page page;
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return false; }),
        {"nope", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_FALSE(page.replies[0].ok);
  EXPECT_EQ(page.replies[0].value, "Command nope not found");
}

TEST(RequestRouting, ACommandThatForgetsToReplyStillSettlesThePromise) {
  Page page;
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return true; }),
        {"silent", json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "Command silent was not answered");
}

TEST(RequestRouting, AnExceptionBecomesAFailureReply) {
  Page page;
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
  route(page, application, {std::string(open_dialog_command), args},
        [](const OpenDialogOptions& options, std::shared_ptr<OnceReply> reply) {
          ASSERT_EQ(options.filters.size(), 1u);
          EXPECT_EQ(options.filters[0].name, "Config");
          reply->send({true, "/media/R-7350/CONFIG.TXT"});
        });
  EXPECT_FALSE(command_handler_called);
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "/media/R-7350/CONFIG.TXT");
}

TEST(RequestRouting, DialogWithBadOptionsFailsWithoutOpening) {
  Page page;
  route(page, with_commands(nullptr, {Plugin::dialog}),
        {std::string(open_dialog_command), json::parse(R"({"options":{"multiple":"yes"}})")});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_FALSE(page.replies[0].ok);
  EXPECT_EQ(page.replies[0].value,
            "invalid args `options` for command `plugin:dialog|open`: `multiple` is not true or false");
}

TEST(RequestRouting, WithoutTheDialogPluginItsCommandIsUnknown) {
  Page page;
  route(page, with_commands([](const CommandRequest&, const ReplyChannel&) { return false; }),
        {std::string(open_dialog_command), json::object()});
  ASSERT_EQ(page.replies.size(), 1u);
  EXPECT_EQ(page.replies[0].value, "Command plugin:dialog|open not found");
}

TEST(RequestRouting, RepliesComeInTheOrderOfTheRequestsAndCommandsRunOffTheMainThread) {
  Page page;
  const auto main_thread = std::this_thread::get_id();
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
  const OpenDialog dialog = [&](const OpenDialogOptions&, std::shared_ptr<OnceReply> reply) {
    dialog_opened_after.push_back(page.replies.empty() ? "" : page.replies.back().value.get<std::string>());
    reply->send({true, "chosen"});
  };
  for (const std::string& command : std::vector<std::string>{
           "write_config_to_device", std::string(open_dialog_command), "list_profiles"}) {
    route_request(application, {command, json::object()}, page.reply_for(command), dialog, page.worker);
  }
  ASSERT_TRUE(page.main.run(3));
  std::vector<std::string> answers;
  for (const CommandReply& reply : page.replies) answers.push_back(reply.value.get<std::string>());
  EXPECT_EQ(answers, (std::vector<std::string>{"write_config_to_device", "chosen", "list_profiles"}));
  EXPECT_EQ(dialog_opened_after, std::vector<std::string>{"write_config_to_device"});
  ASSERT_EQ(handler_threads.size(), 2u);
  for (const std::thread::id& thread : handler_threads) EXPECT_NE(thread, main_thread);
}

}  // namespace
}  // namespace veltrana::shell
