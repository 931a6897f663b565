#include <glib-object.h>
#include <glib.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "gtk_backend.hpp"
#include "shell/bridge_protocol.hpp"
#include "support/translate.hpp"

namespace veltrana::shell::detail {
namespace {

// Sends an envelope back to the page through the web view's reply object, which is kept alive until
// the (possibly later) answer.
OnceReply::Deliver reply_through(WebKitScriptMessageReply* message_reply, JSCContext* context) {
  // Shared, since the delivery is a copyable function; the references go with its last copy.
  std::shared_ptr<WebKitScriptMessageReply> reply =
      GRef<WebKitScriptMessageReply>(webkit_script_message_reply_ref(message_reply));
  std::shared_ptr<JSCContext> js = g_ref_to(context);
  return [reply, js](const std::string& envelope) {
    g_autoptr(JSCValue) text = jsc_value_new_string(js.get(), envelope.c_str());
    webkit_script_message_reply_return_value(reply.get(), text);
  };
}

gboolean on_request(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* message_reply,
                    gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  Expected<CommandRequest> request = fail(_("The page sent a malformed command request: it is not text."));
  if (jsc_value_is_string(value)) {
    g_autofree char* text = jsc_value_to_string(value);
    request = parse_bridge_message(text);
  }
  const std::string command = request ? request->command : std::string("(unreadable)");
  auto reply =
      std::make_shared<OnceReply>(command, reply_through(message_reply, jsc_value_get_context(value)));
  if (!request) {
    reply->send(CommandReply{false, request.error()});
    return TRUE;
  }
  route_request(shell.application, std::move(request).value(), std::move(reply), shell.handlers,
                shell.commands);
  return TRUE;
}

// The page's handlers report their own failures; an event that cannot run (the page is being replaced)
// is dropped like one without listeners.
void on_event_delivered(GObject* view, GAsyncResult* result, gpointer) {
  g_autoptr(GError) error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  g_clear_object(&value);
}

}  // namespace

EventSink page_event_sink(std::weak_ptr<EventTarget> target) {
  return [target = std::move(target)](std::string_view name, const nlohmann::ordered_json& payload) {
    // The script is written on the sender's thread; the main thread only hands it to the web view.
    post_to_main([target, script = event_delivery_script(name, payload)] {
      const std::shared_ptr<EventTarget> page = target.lock();
      if (!page || page->web_view == nullptr) return;
      webkit_web_view_evaluate_javascript(page->web_view, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, on_event_delivered, nullptr);
    });
  };
}

void post_to_main(std::function<void()> task) {
  // An idle source always runs later on the main loop; g_main_context_invoke could instead run the task
  // right here when the main thread does not hold the context at that moment.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

GRef<WebKitUserContentManager> create_bridge(Shell& shell) {
  GRef<WebKitUserContentManager> manager(webkit_user_content_manager_new());
  const std::string handler(bridge_handler_name);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(manager.get(), handler.c_str(),
                                                                              nullptr)) {
    return nullptr;
  }
  const std::string signal = "script-message-with-reply-received::" + handler;
  g_signal_connect(manager.get(), signal.c_str(), G_CALLBACK(on_request), &shell);

  const std::string source(bridge_script());
  g_autoptr(WebKitUserScript) script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager.get(), script);
  return manager;
}

}  // namespace veltrana::shell::detail
