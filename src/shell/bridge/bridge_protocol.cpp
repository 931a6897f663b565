#include "shell/bridge_protocol.hpp"

#include <cstdint>
#include <map>
#include <utility>
#include <variant>
#include <vector>

#include "support/translate.hpp"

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
  // Native events by name. Each registration is an entry of its own, so the same handler listening
  // twice is called twice and each unsubscribe removes exactly one.
  const listeners = new Map();
  const report = (error) => {
    try {
      if (typeof reportError === 'function') reportError(error);
      else console.error(error);
    } catch (ignored) {
      void ignored;
    }
  };
  const listen = (name, handler) => {
    if (typeof handler !== 'function') throw new TypeError('listen needs a function to call');
    const key = String(name);
    let entries = listeners.get(key);
    if (entries === undefined) {
      entries = new Set();
      listeners.set(key, entries);
    }
    const entry = { handler };
    entries.add(entry);
    return () => {
      entries.delete(entry);
      if (entries.size === 0 && listeners.get(key) === entries) listeners.delete(key);
    };
  };
  // The handlers are those listening when the event arrives; one removed by an earlier handler of the
  // same event is no longer called. A handler that throws is reported and the others still run.
  const deliver = (name, payloadText) => {
    const entries = listeners.get(name);
    if (entries === undefined) return;
    const payload = JSON.parse(payloadText);
    for (const entry of [...entries]) {
      if (!entries.has(entry)) continue;
      try {
        entry.handler(payload);
      } catch (error) {
        report(error);
      }
    }
  };
  const constant = (value) => ({ value, writable: false, enumerable: false, configurable: false });
  Object.defineProperty(window, '__VELTRANA_BRIDGE__', constant(Object.freeze({ invoke, listen })));
  Object.defineProperty(window, '__VELTRANA_DELIVER_EVENT__', constant(deliver));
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

// Plain ASCII JSON: a NUL, a line or paragraph separator or a byte that is not UTF-8 in the name or the
// payload cannot end the string literal or the script early.
std::string ascii_json(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

// `sentence` is marked with N_(): the page's request was not one the bridge can read.
Failure bad_message(const char* sentence) { return fail(_(sentence)); }

}  // namespace

std::string_view bridge_script() { return script; }

std::string event_delivery_script(std::string_view name, const nlohmann::ordered_json& payload) {
  // The payload travels as the text of a string literal and is read with JSON.parse on the page: as an
  // object literal, a "__proto__" key would set the object's prototype instead of being a key.
  return "void ((deliver) => { if (typeof deliver === 'function') deliver(" +
         ascii_json(nlohmann::ordered_json(std::string(name))) + ", " + ascii_json(ascii_json(payload)) +
         "); })(window.__VELTRANA_DELIVER_EVENT__);";
}

std::string_view close_question_start_script() { return close_start; }

std::string_view close_question_answer_script() { return close_answer; }

Expected<CommandRequest> parse_bridge_message(std::string_view text) {
  nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded())
    return bad_message(N_("The page sent a malformed command request: it is not JSON."));
  if (!message.is_object())
    return bad_message(N_("The page sent a malformed command request: it is not an object."));
  const auto command = message.find("command");
  if (command == message.end() || !command->is_string())
    return bad_message(N_("The page sent a malformed command request: it names no command."));

  CommandRequest request{command->get<std::string>(), nlohmann::json::object()};
  if (const auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_array())
      return bad_message(N_("The page sent a malformed command request: its bytes are not an array."));
    std::vector<std::uint8_t> payload;
    payload.reserve(bytes->size());
    for (const nlohmann::json& byte : *bytes) {
      if (!byte.is_number_unsigned() || byte.get<std::uint64_t>() > 255) {
        return bad_message(
            N_("The page sent a malformed command request: its bytes are not all from 0 to 255."));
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
  // TRANSLATORS: {command} is the name of the page's command, such as write_config.
  return CommandReply{false, _("Command {command} not found", {{"command", command}})};
}

}  // namespace veltrana::shell
