/*
 * Checks the text that crosses between the page and the native side: messages parsed into a
 * command name with either a JSON record or raw bytes as its payload, and replies written as an
 * envelope of a success flag and a value. It also looks in the bridge script's text for the
 * handler and global names that it relies on.
 */
#include "shell/bridge_protocol.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <variant>
#include <vector>

namespace veltrana::shell {
namespace {

using nlohmann::json;

TEST(BridgeMessage, ReadsTheCommandAndItsArgumentRecord) {
  const Expected<CommandRequest> request =
      parse_bridge_message(R"({"command":"save_profile","args":{"deviceId":"r7350","profileId":null}})");
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->command, "save_profile");
  EXPECT_EQ(std::get<json>(request->payload), json::parse(R"({"deviceId":"r7350","profileId":null})"));
}

TEST(BridgeMessage, MissingArgsIsAnEmptyRecord) {
  const Expected<CommandRequest> request = parse_bridge_message(R"({"command":"get_host_os"})");
  ASSERT_TRUE(request);
  EXPECT_EQ(std::get<json>(request->payload), json::object());
}

TEST(BridgeMessage, BytesBecomeARawPayload) {
  const Expected<CommandRequest> request = parse_bridge_message(R"({"command":"x","bytes":[0,127,255]})");
  ASSERT_TRUE(request);
  // The parentheses keep the commas of the braced list from splitting the macro's arguments.
  EXPECT_EQ(std::get<std::vector<std::uint8_t>>(request->payload), (std::vector<std::uint8_t>{0, 127, 255}));
}

TEST(BridgeMessage, MalformedMessagesAreRefusedWithASentence) {
  // The cases go from text that is not JSON, through a wrong outer shape or command, to bytes that
  // are no list or hold a value outside 0 to 255 or a fraction.
  for (const char* text : {"", "not json", "[]", R"({"args":{}})", R"({"command":5})",
                           R"({"command":"x","bytes":"abc"})", R"({"command":"x","bytes":[256]})",
                           R"({"command":"x","bytes":[-1]})", R"({"command":"x","bytes":[1.5]})"}) {
    const Expected<CommandRequest> request = parse_bridge_message(text);
    ASSERT_FALSE(request) << text;
    EXPECT_TRUE(request.error().starts_with("The page sent a malformed command request: "))
        << request.error();
  }
}

TEST(BridgeReply, EnvelopeCarriesOkAndTheValue) {
  // ordered_json keeps insertion order, so id stays ahead of displayName; plain json would sort
  // the keys.
  EXPECT_EQ(reply_envelope({true, nlohmann::ordered_json{{"id", "r7350"}, {"displayName", "R-7350"}}}),
            R"({"ok":true,"value":{"id":"r7350","displayName":"R-7350"}})");
  EXPECT_EQ(reply_envelope({true, nullptr}), R"({"ok":true,"value":null})");
  EXPECT_EQ(reply_envelope({false, "Permission denied (os error 13)"}),
            R"json({"ok":false,"value":"Permission denied (os error 13)"})json");
}

TEST(BridgeReply, InvalidUtf8InAValueDoesNotLoseTheReply) {
  // The byte 0xFF cannot occur in UTF-8; it comes out as U+FFFD, the three bytes EF BF BD.
  EXPECT_EQ(reply_envelope({false, std::string("bad \xff name")}),
            "{\"ok\":false,\"value\":\"bad \xEF\xBF\xBD name\"}");
}

TEST(BridgeReply, UnknownCommandText) {
  const CommandReply reply = command_not_found("Get_Host_OS");
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.value, "Command Get_Host_OS not found");
}

TEST(BridgeScript, DefinesTheBridgeOnTheMessageHandlerItPostsTo) {
  const std::string_view script = bridge_script();
  EXPECT_NE(script.find("window.webkit.messageHandlers." + std::string(bridge_handler_name)),
            std::string_view::npos);
  EXPECT_NE(script.find("'__VELTRANA_BRIDGE__'"), std::string_view::npos);
}

}  // namespace
}  // namespace veltrana::shell
