/*
 * Checks how parse_notification turns a request's payload into a title and a body, or refuses it
 * with a sentence that names the argument at fault. The accepted cases cover text of several
 * lines, a body left out and text exactly at the limits. The refused ones run through a table of
 * payloads, each with its full error, so a change of wording fails here too.
 */
#include "shell/notification.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace veltrana::shell {
namespace {

using nlohmann::json;

TEST(NotificationRequest, TakesATitleAndABodyOfSeveralLines) {
  const Expected<Notification> read = parse_notification(
      json{{"title", "Written to 4 loggers"}, {"body", "They may be unplugged.\nFailed: Ö-07 (drive full)"}});
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->title, "Written to 4 loggers");
  EXPECT_EQ(read->body, "They may be unplugged.\nFailed: Ö-07 (drive full)");
}

TEST(NotificationRequest, TheBodyMayBeLeftOut) {
  // A missing body and an explicit null mean the same, and both leave an empty string.
  for (const json& args : {json{{"title", "Done"}}, json{{"title", "Done"}, {"body", nullptr}}}) {
    const Expected<Notification> read = parse_notification(args);
    ASSERT_TRUE(read) << args.dump();
    EXPECT_EQ(read->body, "") << args.dump();
  }
}

TEST(NotificationRequest, TheLimitsCountCharactersNotBytes) {
  std::string title;
  // In UTF-8 "é" takes two bytes, so this title has twice as many bytes as the limit has
  // characters. A check on the string's size would refuse it.
  for (std::size_t i = 0; i < notification_title_limit; ++i) title += "é";
  std::string body(notification_body_limit, 'x');
  EXPECT_TRUE(parse_notification(json{{"title", title}, {"body", body}}));
  // One character past either limit is refused; the text is not cut to fit.
  EXPECT_FALSE(parse_notification(json{{"title", title + "é"}}));
  EXPECT_FALSE(parse_notification(json{{"title", "t"}, {"body", body + "x"}}));
}

TEST(NotificationRequest, ABadRequestIsRefusedWithASentenceNamingIt) {
  const std::string command(send_notification_command);
  struct Case {
    CommandPayload payload;
    std::string error;
  };
  // A line break is refused in a title, though the first test shows that a body may hold one. The
  // bytes C2 85 are the single character U+0085, a control character beyond ASCII, so a check for
  // bytes below 0x20 would miss it. The limit is spelled out as 120 in the expected sentence, so
  // changing the constant fails this case as well.
  const std::vector<Case> cases{
      {json{{"body", "b"}}, "invalid args `title` for command `" + command + "`: missing"},
      {json{{"title", ""}}, "invalid args `title` for command `" + command + "`: empty"},
      {json{{"title", 4}}, "invalid args `title` for command `" + command + "`: not a string"},
      {json{{"title", "t"}, {"body", false}},
       "invalid args `body` for command `" + command + "`: not a string"},
      {json{{"title", "two\nlines"}},
       "invalid args `title` for command `" + command + "`: it holds a control character"},
      {json{{"title", "t"}, {"body", "a\tb"}},
       "invalid args `body` for command `" + command + "`: it holds a control character"},
      {json{{"title", "t"}, {"body", "bell\x07"}},
       "invalid args `body` for command `" + command + "`: it holds a control character"},
      {json{{"title", "t"}, {"body", "next line\xC2\x85"}},
       "invalid args `body` for command `" + command + "`: it holds a control character"},
      {json{{"title", "t"}, {"body", "esc\x1b[2J"}},
       "invalid args `body` for command `" + command + "`: it holds a control character"},
      {json{{"title", "t"}, {"body", "del\x7f"}},
       "invalid args `body` for command `" + command + "`: it holds a control character"},
      {json{{"title", std::string(notification_title_limit + 1, 'a')}},
       "invalid args `title` for command `" + command + "`: longer than 120 characters"},
      {json::array({"t"}),
       "invalid args `title` for command `" + command + "`: the argument record is not an object"},
      {std::vector<std::uint8_t>{1, 2},
       "invalid args `title` for command `" + command + "`: the IPC call used a bytes payload"},
  };
  for (const Case& c : cases) {
    const Expected<Notification> read = parse_notification(c.payload);
    ASSERT_FALSE(read) << c.error;
    EXPECT_EQ(read.error(), c.error);
  }
}

}  // namespace
}  // namespace veltrana::shell
