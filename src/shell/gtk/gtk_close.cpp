// Closing at the user's request asks the page first: with unsaved edits it asks the user, and Cancel
// keeps the window. A page that has no question, fails, or does not start asking within a short time
// lets the window close as if it had not been asked. Signals and the end of the session close the
// window directly and never come here.
#include <glib-object.h>
#include <glib.h>

#include <string>
#include <string_view>

#include "gtk_backend.hpp"
#include "shell/bridge_protocol.hpp"

namespace veltrana::shell::detail {
namespace {

// How long the page may take to start its question: it answers at once unless it is stuck.
constexpr guint question_start_bound_ms = 1500;

void close_now(Shell& shell) {
  shell.asking_to_close = false;
  close_main_window(shell);
}

gboolean on_page_silent(gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  shell.close_deadline = 0;
  close_now(shell);
  return G_SOURCE_REMOVE;
}

void on_answer(GObject* view, GAsyncResult* result, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) may_close =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (shell.window == nullptr) return;
  if (may_close != nullptr && jsc_value_is_boolean(may_close) && !jsc_value_to_boolean(may_close)) {
    shell.asking_to_close = false;  // the user stays
    return;
  }
  close_now(shell);
}

void on_question_started(GObject* view, GAsyncResult* result, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) asking =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (shell.window == nullptr || shell.close_deadline == 0) return;  // closed meanwhile
  g_source_remove(shell.close_deadline);
  shell.close_deadline = 0;
  if (asking == nullptr || !jsc_value_is_boolean(asking) || !jsc_value_to_boolean(asking)) {
    close_now(shell);
    return;
  }
  const std::string body(close_question_answer_script());
  webkit_web_view_call_async_javascript_function(shell.web_view, body.c_str(), -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_answer, &shell);
}

}  // namespace

void request_close(Shell& shell) {
  if (shell.window == nullptr || shell.asking_to_close) return;
  shell.asking_to_close = true;
  shell.close_deadline = g_timeout_add(question_start_bound_ms, on_page_silent, &shell);
  const std::string script(close_question_start_script());
  webkit_web_view_evaluate_javascript(shell.web_view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      on_question_started, &shell);
}

}  // namespace veltrana::shell::detail
