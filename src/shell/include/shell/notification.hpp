#pragma once

// A desktop notification the page asks for, {"title": "…", "body": "…"}: when something the user waited
// on ends while the window is in the background. Host-neutral; each backend hands it to its desktop's
// notification service.

#include <cstddef>
#include <string>
#include <string_view>

#include "schema/bridge_schema.hpp"
#include "shell/request.hpp"
#include "support/result.hpp"

namespace veltrana::shell {

inline constexpr std::string_view send_notification_command = schema::shell_request::send_notification;

// Notification services cut or refuse long texts, each at its own length; these keep a notification
// whole everywhere. Counted in characters (code points).
inline constexpr std::size_t notification_title_limit = 120;
inline constexpr std::size_t notification_body_limit = 1000;

struct Notification {
  std::string title;  // never empty
  std::string body;   // may be empty; lines apart by "\n"
};

// Reads the request's arguments. A title that is missing, empty or not a string, a body that is not a
// string, text that is not UTF-8, is longer than its limit, or holds a control character (the body may
// hold line breaks) is refused with a sentence naming it.
Expected<Notification> parse_notification(const CommandPayload& payload);

}  // namespace veltrana::shell
