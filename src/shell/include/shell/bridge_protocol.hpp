#pragma once

// What travels between the page and the shell, the same on every host whose web view offers
// window.webkit.messageHandlers: the page posts one JSON text per call and receives one JSON envelope
// text, {"ok": true, "value": …} or {"ok": false, "value": "the sentence"}. The program's events go the
// other way as scripts that the shell runs on the page.

#include <string>
#include <string_view>

#include "shell/request.hpp"
#include "support/result.hpp"

namespace veltrana::shell {

// The message handler the bridge script posts to.
inline constexpr std::string_view bridge_handler_name = "veltrana";

// The script that runs before the page's own and defines window.__VELTRANA_BRIDGE__: invoke(command,
// args) and listen(name, handler), which answers the function that removes the handler again.
std::string_view bridge_script();

// The script that hands one native event to the handlers the page registered for its name; nothing
// happens when there are none, or when the page has no bridge (yet).
std::string event_delivery_script(std::string_view name, const nlohmann::ordered_json& payload);

// Reads one posted message: {"command": name, "args": value} or, for a typed array or ArrayBuffer,
// {"command": name, "bytes": [0..255, …]}.
Expected<CommandRequest> parse_bridge_message(std::string_view text);

// The envelope text that settles the page's promise.
std::string reply_envelope(const CommandReply& reply);

CommandReply command_not_found(std::string_view command);

// Asking the page before the window closes. The page may define window.__VELTRANA_CONFIRM_CLOSE__: a
// function whose promise resolves to whether the window may close (false: the user chose to stay). The
// start script returns at once, true when the question is under way and false when the page has none;
// the answer script, run as an async function, resolves to the answer. A page that fails while asking
// lets the window close.
std::string_view close_question_start_script();
std::string_view close_question_answer_script();

}  // namespace veltrana::shell
