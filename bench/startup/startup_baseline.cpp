// The start-up baseline: the least a GTK 3 + WebKitGTK 4.1 program does to show a page. One window, one
// web view, a one-line page served from a custom scheme. The page posts one message as soon as it runs;
// the program answers it by creating the folder that startup_bench watches for, which is the folder the
// real program creates when its page sends its first commands. It ends on SIGTERM or when its window closes.
#include <glib-object.h>
#include <glib-unix.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <csignal>
#include <string>

namespace {

constexpr char page[] =
    "<!doctype "
    "html><title>baseline</title><script>webkit.messageHandlers.bench.postMessage('get_host_os')</script>\n";

void serve_page(WebKitURISchemeRequest* request, gpointer /*unused*/) {
  GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
  g_object_unref(stream);
}

void on_message(WebKitUserContentManager* /*manager*/, WebKitJavascriptResult* /*message*/,
                gpointer /*unused*/) {
  const char* home = g_getenv("HOME");
  if (home == nullptr) return;
  const std::string folder = std::string(home) + "/Library/Application Support/VeltranaConfig/profiles/r7350";
  g_mkdir_with_parents(folder.c_str(), 0755);
}

gboolean on_stop_signal(gpointer /*unused*/) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bench", serve_page, nullptr, nullptr);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-received::bench", G_CALLBACK(on_message), nullptr);
  webkit_user_content_manager_register_script_message_handler(content, "bench");

  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "baseline");
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 680);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_unix_signal_add(SIGTERM, on_stop_signal, nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bench://localhost/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
