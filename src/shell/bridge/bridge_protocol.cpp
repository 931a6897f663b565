#include "shell/bridge_protocol.hpp"

#include <cstdint>
#include <vector>

namespace veltrana::shell {
namespace {

// Runs at document start, before any script of the page. It keeps its own reference to the message
// handler, so the page cannot redirect the calls, and it settles each call exactly once: with the
// decoded value, or with the bare error string.
constexpr std::string_view script = R"JS((() => {
  'use strict';
  const handler = window.webkit.messageHandlers.veltrana;
  const post = handler.postMessage.bind(handler);
  const errorText = (error) => String(error && error.message !== undefined ? error.message : error);
  const bytesOf = (value) => {
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (ArrayBuffer.isView(value)) {
      return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    }
    return null;
  };
  const settle = (reply) => {
    let envelope;
    try {
      envelope = JSON.parse(reply);
      if (envelope.ok) return envelope.value;
    } catch (error) {
      throw errorText(error);
    }
    throw envelope.value;
  };
  const refuse = (error) => {
    throw errorText(error);
  };
  const invoke = (command, args, options) => {
    void options;
    try {
      const bytes = bytesOf(args);
      const message = JSON.stringify(
        bytes === null
          ? { command: String(command), args: args === undefined ? {} : args }
          : { command: String(command), bytes },
      );
      return post(message).then(settle, refuse);
    } catch (error) {
      return Promise.reject(errorText(error));
    }
  };
  Object.defineProperty(window, '__VELTRANA_BRIDGE__', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
)JS";

// The question starts in a task of its own, after the start script has answered: a page that blocks
// while it asks (the web view's own confirmation box) still answers the start at once.
constexpr std::string_view close_start = R"JS((() => {
  'use strict';
  const ask = window.__VELTRANA_CONFIRM_CLOSE__;
  if (typeof ask !== 'function') return false;
  window.__VELTRANA_CLOSE_ANSWER__ = new Promise((resolve) => setTimeout(resolve, 0))
    .then(() => ask())
    .then((answer) => answer !== false, () => true);
  return true;
})())JS";

constexpr std::string_view close_answer = "return await window.__VELTRANA_CLOSE_ANSWER__;";

Failure bad_message(std::string_view why) {
  return fail("The page sent a malformed command request: " + std::string(why) + ".");
}

}  // namespace

std::string_view bridge_script() { return script; }

std::string_view close_question_start_script() { return close_start; }

std::string_view close_question_answer_script() { return close_answer; }

Expected<CommandRequest> parse_bridge_message(std::string_view text) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return bad_message("it is not JSON");
  if (!message.is_object()) return bad_message("it is not an object");
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string()) return bad_message("it names no command");

  CommandRequest request{command->get<std::string>(), nlohmann::json::object()};
  if (const auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array()) return bad_message("its bytes are not an array");
    std::vector<std::uint8_t> payload;
    payload.reserve(bytes->size());
    for (const nlohmann::json& byte : *bytes) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
        return bad_message("its bytes are not all in 0..255");
      }
      payload.push_back(static_cast<std::uint8_t>(byte.get<std::uint64_t>()));
    }
    request.payload = std::move(payload);
  } else if (const auto args = message.find("args"); args != message.end()) {
    request.payload = std::move(*args);
  }
  return request;
}

std::string reply_envelope(const CommandReply& reply) {
  // {"ok":…,"value":…} written around the value's own text, as an envelope object would dump it, but
  // without copying the value into one: a long profile list is tens of thousands of records.
  std::string text = reply.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"value":)";
  // A string that is not UTF-8 must not stop the reply: it arrives with U+FFFD in place of bad bytes.
  text += reply.value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  text += '}';
  return text;
}

CommandReply command_not_found(std::string_view command) {
  return CommandReply{false, "Command " + std::string(command) + " not found"};
}

}  // namespace veltrana::shell
