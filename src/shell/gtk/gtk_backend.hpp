#pragma once

// Internals of the GTK 3 + WebKitGTK backend, shared by its files.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "shell/command_lanes.hpp"
#include "shell/menu.hpp"
#include "shell/request_router.hpp"
#include "shell/shell.hpp"
#include "support/gref.hpp"

namespace veltrana {

// The page's reply object is reference-counted but not a GObject.
template <>
struct GLibRelease<WebKitScriptMessageReply> {
  void operator()(WebKitScriptMessageReply* reply) const { webkit_script_message_reply_unref(reply); }
};

}  // namespace veltrana

namespace veltrana::shell::detail {

// Where the program's events reach the page: the web view while the window lives, null after. Events
// are carried to it by tasks on the main loop that hold it weakly, so one that runs after the shell has
// gone finds nothing.
struct EventTarget {
  WebKitWebView* web_view = nullptr;
};

// The running shell. It lives on run_application's stack for as long as the event loop runs; every
// signal handler of the backend reaches it through its user data.
struct Shell {
  const Application& application;
  CommandLanes& commands;       // run the page's requests off the main thread, in order per lane
  NativeHandlers handlers;      // the file dialogs, the menu's enabled items, the notifications: the plug-ins
  GtkWidget* window = nullptr;  // null once destroyed
  // The menu items that send a command to the page, by that command; they go with the window.
  std::map<std::string, GtkWidget*, std::less<>> page_menu_items = {};
  WebKitWebView* web_view = nullptr;
  std::shared_ptr<EventTarget> events = std::make_shared<EventTarget>();
  bool asking_to_close = false;  // the page is asking whether the window may close
  guint close_deadline = 0;      // the timer that closes the window when the page does not start asking
};

// Runs a task on the main thread from any thread: the command workers' way back.
void post_to_main(std::function<void()> task);

// Serves the packaged page under app://localhost/.
void register_app_scheme(WebKitWebContext* context, Shell& shell);

// A user content manager that places the bridge on every page before its own script runs and hands
// each request to the router. Null when the message handler cannot be registered.
GRef<WebKitUserContentManager> create_bridge(Shell& shell);

// The sink the application's events go through: from any thread to the main thread, and from there
// into the page through the bridge.
EventSink page_event_sink(std::weak_ptr<EventTarget> target);

// Keeps GTK's dark setting in step with the desktop's color-scheme preference; GTK must be initialised.
void follow_desktop_color_scheme();

// The menu bar of shell/menu.hpp, its accelerators in `accelerators`; fills shell.page_menu_items.
GtkWidget* create_menu_bar(Shell& shell, GtkAccelGroup* accelerators);

// Makes the named page items usable or not; names of items the window does not have are passed over.
void set_menu_enabled(Shell& shell, const std::vector<MenuItemState>& states);

// Hands the notification to the desktop's service, or drops it where the application has none.
void send_notification(GApplication* application, const Notification& notification);

void show_open_dialog(Shell& shell, const OpenDialogOptions& options, std::shared_ptr<OnceReply> reply);
void show_save_dialog(Shell& shell, const SaveDialogOptions& options, std::shared_ptr<OnceReply> reply);

// Closes the window "main", which ends the event loop.
void close_main_window(Shell& shell);

// What the user's close requests do (the close button, Close Window, Quit): the window closes once the
// page agrees, which it may first ask the user about its unsaved edits.
void request_close(Shell& shell);

}  // namespace veltrana::shell::detail
