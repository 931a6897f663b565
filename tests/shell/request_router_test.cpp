#include "shell/request_router.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace veltrana::shell {
namespace {

using nlohmann::json;

// Records what reached the page.
struct Page {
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

void route(Page& page, const Application& application, const CommandRequest& request,
           const OpenDialog& open_dialog = no_dialog) {
  route_request(application, request, page.reply_for(request.command), open_dialog);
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

}  // namespace
}  // namespace veltrana::shell
