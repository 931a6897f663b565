#pragma once

// The window shell: one window with the system web view, an application scheme that serves the
// packaged page, the standard application menu, and the bridge that carries the page's command
// requests to the program and the program's events to the page. This interface names no toolkit type and
// nothing of the program's commands: the program hands in its handlers. Each host has one backend folder that
// defines run_application (src/shell/gtk: GTK 3 + WebKitGTK), chosen when the program is built.

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/request.hpp"

namespace veltrana::shell {

struct AppInfo {
  std::string_view product_name;  // the About item and the application's name for the desktop
  std::string_view version;       // "major.minor.micro"
  // The application id (reverse-DNS): the desktop entry's name, the window's class and icon name, and
  // the name under which the one running instance is found on the session bus.
  std::string_view application_id;
  // The program's own icon as PNG data, for the About dialog: carried in the executable so that it
  // shows wherever the program runs, installed or straight from its build tree. Empty: none.
  std::span<const std::uint8_t> icon_png;
};

struct WindowConfig {
  std::string_view title;  // also the title whenever the page's own is empty (shell/window_title.hpp)
  std::string_view page;   // request path that the window opens, e.g. "index.html"
  int width;               // inner size at start; the window starts centred
  int height;
  int min_width;
  int min_height;
  bool resizable;
};

// The answer of the application scheme to one request.
struct SchemeResponse {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// Serves one request path of the application scheme. Called on the main thread.
using SchemeHandler = std::function<SchemeResponse(std::string_view path)>;

// Answers one command request of the page; false when the command is unknown (the bridge then
// rejects with "Command <name> not found"). Called on one of the shell's command threads, never on the
// main thread, so a slow drive never holds the window; the reply reaches the page from the main thread.
using CommandHandler = std::function<bool(const CommandRequest&, const ReplyChannel&)>;

// The shell's two command threads. Each runs its requests one at a time, in the order the page sent
// them; the two do not wait for each other, so a drive that stopped answering holds only the requests
// that need the drive.
enum class CommandLane {
  drive,  // commands that touch the device's drive
  other,  // everything else: profiles, files, queries, the file dialogs' turn
};

// Which lane a command runs on, by its name. Any name it does not know, and an application without
// one, gets CommandLane::other.
using LaneOf = std::function<CommandLane(std::string_view command)>;

// The logger a drive-lane request names (its mount point or its device), so that it runs on that
// logger's worker beside the other loggers' requests; nothing for the requests that look at every drive,
// which keep the drive lane.
using LoggerOf = std::function<std::optional<std::string>(const CommandRequest& request)>;

// Carries one named event with its JSON payload to the page, where the handlers that
// window.__VELTRANA_BRIDGE__.listen(name, handler) registered receive the payload. Callable from any
// thread and as often as needed; an event sent once the window has gone, or one the page does not
// listen to, is dropped.
using EventSink = std::function<void(std::string_view name, const nlohmann::ordered_json& payload)>;

// Stops the application's event sources: once it returns, none of them sends again.
using StopEvents = std::function<void()>;

// Starts the application's event sources with the sink they send through. Called once, on the main
// thread, when the window is up; the shell calls what it returns when the window has gone, before the
// commands stop.
using StartEvents = std::function<StopEvents(EventSink)>;

// Native facilities that the page may reach through the bridge beside the program's commands.
enum class Plugin {
  dialog,  // the file dialogs, commands "plugin:dialog|open" and "plugin:dialog|save"
  menu,    // which menu items the page can act on now, command "plugin:menu|set_enabled" (shell/menu.hpp)
  notification,  // a desktop notification, command "plugin:notification|send" (shell/notification.hpp)
};

struct Application {
  AppInfo app;
  WindowConfig window;
  SchemeHandler serve;
  CommandHandler commands;
  LaneOf lane_of;
  LoggerOf logger_of;  // none: every drive-lane request on the drive lane
  std::vector<Plugin> plugins;
  StartEvents start_events;  // none: the application sends no events
};

// Why the shell could not start, and at which point.
struct StartFailure {
  enum class Stage {
    build,   // the toolkit, the web context or the bridge could not be set up
    window,  // the window "main" or its web view could not be created
  };
  Stage stage;
  // The whole sentence the program stops with, marked with N_() and translated where it is said; it may
  // name the program's `{product}`.
  const char* sentence;
};

// Builds the application, opens its window on the page and runs the event loop until the window has
// been closed: by its close button, Close Window or Quit once the page agreed (it may ask about unsaved
// edits), or by SIGTERM or SIGINT without asking. Requests still queued are then dropped and a command
// still under way is let finish, for a bounded time; a command stuck in the kernel on a drive that stopped
// answering cannot be ended from here and keeps the process (not the window) until the system gives up on
// that call. Returns nothing then, or why it could not start; in that case no window stays open.
//
// One instance runs per desktop session: where the application id is already taken on the session bus,
// the running instance brings its window to the front and this call returns nothing at once. Without a
// session bus the program runs as the only instance.
std::optional<StartFailure> run_application(const Application& application);

}  // namespace veltrana::shell
