/*
 * Checks the title and body the page sends for a desktop notification and copies them out only
 * when both are acceptable. Each text goes through the same check for type, encoding, control
 * characters and length; the title is required and must not be empty, while the body may be
 * missing or null and is then left empty.
 */
#include "shell/notification.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "support/text.hpp"

namespace veltrana::shell {
namespace {

Failure invalid(std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(send_notification_command).append("`: ").append(reason);
  return fail(std::move(text));
}

// C0 controls, DEL and the C1 controls: a notification service shows them as boxes, or acts on them.
bool is_control(char32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

// The limit counts code points, not bytes: "é" takes two bytes in UTF-8 but counts as one. With
// line_breaks set, only the line feed is let through; a tab or a carriage return is still refused.
Expected<std::string> checked_text(std::string_view key, const nlohmann::json& value, std::size_t limit,
                                   bool line_breaks) {
  if (!value.is_string()) return invalid(key, "not a string");
  const auto& text = value.get_ref<const std::string&>();
  if (!is_valid_utf8(text)) return invalid(key, "not UTF-8 text");
  std::size_t characters = 0;
  for (std::string_view rest = text; !rest.empty(); ++characters) {
    const std::optional<DecodedCodePoint> decoded = decode_utf8(rest);
    if (!decoded) return invalid(key, "not UTF-8 text");
    if (is_control(decoded->code_point) && !(line_breaks && decoded->code_point == U'\n')) {
      return invalid(key, "it holds a control character");
    }
    rest.remove_prefix(decoded->length);
  }
  // A text of exactly the limit passes. The length is compared after the whole walk, so a control
  // character is reported first even when the text is also too long.
  if (characters > limit) {
    return invalid(key, "longer than " + std::to_string(limit) + " characters");
  }
  return text;
}

}  // namespace

Expected<Notification> parse_notification(const CommandPayload& payload) {
  const auto* record = std::get_if<nlohmann::json>(&payload);
  if (record == nullptr) return invalid("title", "the IPC call used a bytes payload");
  if (!record->is_object()) return invalid("title", "the argument record is not an object");
  const auto title = record->find("title");
  if (title == record->end()) return invalid("title", "missing");
  Expected<std::string> title_text = checked_text("title", *title, notification_title_limit, false);
  if (!title_text) return title_text.failure();
  if (title_text.value().empty()) return invalid("title", "empty");
  Notification notification{std::move(title_text.value()), {}};
  if (const auto body = record->find("body"); body != record->end() && !body->is_null()) {
    Expected<std::string> body_text = checked_text("body", *body, notification_body_limit, true);
    if (!body_text) return body_text.failure();
    notification.body = std::move(body_text.value());
  }
  return notification;
}

}  // namespace veltrana::shell
