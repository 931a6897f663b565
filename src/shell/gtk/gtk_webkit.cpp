// The GTK 3 + WebKitGTK backend of the window shell: the application, its one window with the web
// view, and the event loop.
#include <glib-object.h>
#include <glib-unix.h>
#include <glib.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "gtk_backend.hpp"
#include "shell/automation_policy.hpp"
#include "shell/window_title.hpp"
#include "support/cancel_after.hpp"
#include "support/translate.hpp"

namespace veltrana::shell {
namespace detail {
namespace {

constexpr char page_origin[] = "app://localhost/";

// How long the start waits for the session bus to connect, and then to take the single-instance
// registration. A desktop's bus answers in milliseconds; one that accepts the connection and then never
// answers would hold the window for ever.
constexpr std::chrono::milliseconds registration_bound{5'000};

// How long the process waits, once its window has closed, for the commands still under way (both lanes
// together).
constexpr std::chrono::milliseconds command_shutdown_bound{20'000};

StartFailure build_failure(const char* sentence) {
  return StartFailure{StartFailure::Stage::build, sentence};
}

void on_window_destroyed(GtkWidget*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  shell.window = nullptr;
  shell.web_view = nullptr;
  shell.page_menu_items.clear();
  shell.events->web_view = nullptr;
  if (shell.close_deadline != 0) g_source_remove(shell.close_deadline);
  shell.close_deadline = 0;
}

gboolean on_stop_signal(gpointer data) {
  close_main_window(*static_cast<Shell*>(data));
  return G_SOURCE_CONTINUE;
}

// Removes a main-loop source when run_application returns.
struct SourceGuard {
  guint id;
  ~SourceGuard() { g_source_remove(id); }
};

struct VersionNumbers {
  guint64 major = 0, minor = 0, micro = 0;
};

VersionNumbers version_numbers(std::string_view version) {
  VersionNumbers numbers;
  for (guint64* part : {&numbers.major, &numbers.minor, &numbers.micro}) {
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), *part);
    if (error != std::errc{}) break;
    version.remove_prefix(static_cast<std::size_t>(end - version.data()));
    if (!version.starts_with('.')) break;
    version.remove_prefix(1);
  }
  return numbers;
}

// WebDriver: the session drives the one web view the program already shows, and closing the session
// closes the window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
  return static_cast<Shell*>(data)->web_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  const auto [major, minor, micro] = version_numbers(shell.application.app.version);
  g_autoptr(WebKitApplicationInfo) info = webkit_application_info_new();
  webkit_application_info_set_name(info, std::string(shell.application.app.product_name).c_str());
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), &shell);
}

void on_close_requested(WebKitWebView*, gpointer data) { close_main_window(*static_cast<Shell*>(data)); }

// The window's close button asks the page first, like Close Window and Quit.
gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  request_close(*static_cast<Shell*>(data));
  return TRUE;
}

// The window shows the packaged page and nothing else: a file dropped on it or a link to elsewhere
// would otherwise replace the page, and with it the user's unsaved edits.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr &&
      g_str_has_prefix(uri, page_origin)) {
    return FALSE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// The page names what is being edited in its title; the window shows it, as the desktop's window list does.
void on_page_title_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  Shell& shell = *static_cast<Shell*>(data);
  if (shell.window == nullptr) return;
  const char* page_title = webkit_web_view_get_title(view);
  const std::string title =
      window_title(page_title != nullptr ? page_title : "", shell.application.window.title);
  gtk_window_set_title(GTK_WINDOW(shell.window), title.c_str());
}

GtkWidget* create_web_view(WebKitWebContext* context, WebKitUserContentManager* bridge) {
  const gboolean automated = automation_allowed() ? TRUE : FALSE;
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", bridge,
                              "is-controlled-by-automation", automated, nullptr));
  // One small form needs no GPU compositing; drawing it in software keeps the web process about a fifth
  // smaller at idle (no GL context, no layer backing stores).
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  return view;
}

void create_main_window(Shell& shell, GtkWidget* web_view) {
  const WindowConfig& config = shell.application.window;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  const std::string title(config.title);
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);

  // The window keeps its own reference to the accelerators.
  g_autoptr(GtkAccelGroup) accelerators = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accelerators);
  GtkWidget* layout = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* menu_bar = create_menu_bar(shell, accelerators);
  gtk_box_pack_start(GTK_BOX(layout), menu_bar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(layout), web_view, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), layout);

  // The sizes are those of the page's area: the menu bar sits inside the window here (on macOS it is
  // at the top of the screen), so the window grows by its height. The web view's size request keeps the
  // page from getting smaller than the minimum.
  gtk_widget_set_size_request(web_view, config.min_width, config.min_height);
  gtk_widget_show_all(menu_bar);
  gint menu_height = 0;
  gtk_widget_get_preferred_height(menu_bar, nullptr, &menu_height);
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height + menu_height);

  shell.window = window;
  shell.web_view = WEBKIT_WEB_VIEW(web_view);
  shell.events->web_view = shell.web_view;
  g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroyed), &shell);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete_event), &shell);
  g_signal_connect(web_view, "notify::title", G_CALLBACK(on_page_title_changed), &shell);
  if (automation_allowed()) g_signal_connect(web_view, "close", G_CALLBACK(on_close_requested), &shell);
}

}  // namespace

void close_main_window(Shell& shell) {
  if (shell.window != nullptr) gtk_widget_destroy(shell.window);
}

namespace {

// What the first activation builds, kept alive while the application runs.
struct Launch {
  Shell shell;
  GRef<WebKitWebContext> context;
  GRef<WebKitUserContentManager> bridge;
  std::optional<StartFailure> failure;
  StopEvents stop_events;  // set once the application's event sources run
};

void hand_over_languages(WebKitWebContext* context) {
  const std::vector<std::string> tags = language_tags();
  std::vector<const char*> list;
  for (const auto& tag : tags) list.push_back(tag.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context, list.data());
}

// Builds the window on the page. Any failure is kept for run_application to report; without a window
// the application then ends by itself.
void open_main_window(GtkApplication* gtk_application, Launch& launch) {
  Shell& shell = launch.shell;
  // The page keeps nothing in the web engine (no cookies, no web storage), so the engine keeps nothing
  // on disk either: an ordinary context creates folders under ~/.local/share and ~/.cache, which two
  // instances (possible without a session bus) would share and which outlive the program.
  launch.context.reset(webkit_web_context_new_ephemeral());
  // Every file of the page comes from the executable, so a web cache would only hold copies of it.
  webkit_web_context_set_cache_model(launch.context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The page speaks the desktop's language: navigator.languages and Intl's default follow this list.
  hand_over_languages(launch.context.get());
  if (automation_allowed()) {
    webkit_web_context_set_automation_allowed(launch.context.get(), TRUE);
    g_signal_connect(launch.context.get(), "automation-started", G_CALLBACK(on_automation_started), &shell);
  }
  register_app_scheme(launch.context.get(), shell);
  launch.bridge = create_bridge(shell);
  if (!launch.bridge) {
    launch.failure = build_failure(
        // TRANSLATORS: {product} is the program's name.
        N_("error while running {product}: the command bridge could not be registered with the web view"));
    return;
  }

  GtkWidget* web_view = create_web_view(launch.context.get(), launch.bridge.get());
  if (web_view == nullptr) {
    launch.failure =
        StartFailure{StartFailure::Stage::window,
                     N_("Failed to setup app: the web view of window \"main\" could not be created")};
    return;
  }
  // The load starts the web process, which takes longer to start than the window takes to build: asked
  // for first, the page loads while the window is built.
  const std::string uri = page_origin + std::string(shell.application.window.page);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(web_view), uri.c_str());
  follow_desktop_color_scheme();
  create_main_window(shell, web_view);
  gtk_application_add_window(gtk_application, GTK_WINDOW(shell.window));
  gtk_widget_show_all(shell.window);
  gtk_widget_grab_focus(web_view);
  if (shell.application.start_events) {
    launch.stop_events = shell.application.start_events(page_event_sink(shell.events));
  }
}

// The first activation opens the window; each later one comes from a second start of the program and
// brings the window to the front instead.
void on_activate(GtkApplication* gtk_application, gpointer data) {
  Launch& launch = *static_cast<Launch*>(data);
  if (launch.shell.window != nullptr) {
    gtk_window_present(GTK_WINDOW(launch.shell.window));
  } else if (!launch.failure) {
    open_main_window(gtk_application, launch);
  }
}

// WebKit's system-wide memory monitor wakes in this process every 1 to 5 s and reads /proc/meminfo
// one byte per system call: about a fifth of the idle window's CPU time. What it buys is a signal to
// the web process to drop its caches when the whole system runs short; for the one small packaged page
// that is a few megabytes. The web process keeps its own footprint monitor and still frees memory as
// its own use grows. A value the user set is kept.
void skip_system_memory_monitor() { g_setenv("WEBKIT_DISABLE_MEMORY_PRESSURE_MONITOR", "1", FALSE); }

GApplicationFlags instance_flags() {
  // The automation flavour may run beside other instances, so that tests can start several at once.
  const bool separate = automation_allowed() && g_getenv("VELTRANA_AUTOMATION_SEPARATE_INSTANCE") != nullptr;
  return separate ? G_APPLICATION_NON_UNIQUE : G_APPLICATION_DEFAULT_FLAGS;
}

// Until the main loop runs, nothing the program has started needs winding down (no window, no command),
// and GLib's signal sources would only be dispatched once it runs: a stop request ends the process at
// once, with the status a closed window ends it with.
void stop_at_once(int) { ::_exit(0); }

void stop_at_once_on_signals() {
  struct sigaction action {};
  action.sa_handler = stop_at_once;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

// The session bus as GIO shares it, when it answers within registration_bound; held while the window
// runs, since GIO lets its shared connection go with the last reference, and the registration and GTK's
// own uses are then served at once. A bus that accepts the connection and never answers would hold each
// of those uses for ever (GTK's portals and its accessibility bridge wait without a bound), and where
// there is no bus at all each of them would look for one again, GIO each time starting dbus-launch to
// try to start one. So past the bound, or once no bus was found, this process and the web engine's
// processes it starts are pointed at an address that refuses at once: they go on as on a desktop without
// a session bus. Called before GTK or any thread starts, where changing the environment is safe.
GRef<GDBusConnection> session_bus_within_bound() {
  GRef<GDBusConnection> bus = cancel_after(registration_bound, nullptr, [&](GCancellable* bounded) {
    return GRef<GDBusConnection>(g_bus_get_sync(G_BUS_TYPE_SESSION, bounded, nullptr));
  });
  // /dev/null is never a socket, so connecting to it fails at once.
  if (!bus) g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null", TRUE);
  return bus;
}

// The application, registered on the session bus as the one instance (or as the remote of the running
// one). Without a session bus GIO registers it as an instance of its own. A bus that took the connection
// but holds the registration past registration_bound is given up the same way, silently: the window
// matters more than being the only one.
GRef<GtkApplication> registered_application(const std::string& application_id) {
  GRef<GtkApplication> application(gtk_application_new(application_id.c_str(), instance_flags()));
  const bool registered = cancel_after(registration_bound, nullptr, [&](GCancellable* bounded) {
    return g_application_register(G_APPLICATION(application.get()), bounded, nullptr) != FALSE;
  });
  if (registered) return application;
  // Without an id GIO asks no bus at all.
  application.reset(gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE));
  g_application_register(G_APPLICATION(application.get()), nullptr, nullptr);
  return application;
}

}  // namespace

}  // namespace detail

std::optional<StartFailure> run_application(const Application& application) {
  using namespace detail;
  const std::string application_id(application.app.application_id);
  const std::string product_name(application.app.product_name);
  stop_at_once_on_signals();
  const GRef<GDBusConnection> session_bus = session_bus_within_bound();
  skip_system_memory_monitor();
  // The desktop matches the window to its menu entry by these: the class (StartupWMClass) on X11, the
  // application id on Wayland, and the icon of the same name.
  g_set_prgname(application_id.c_str());
  g_set_application_name(product_name.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    return build_failure(
        // TRANSLATORS: {product} is the program's name.
        N_("error while running {product}: GTK could not be initialized: no display is available"));
  }
  // After GTK's start, which sets its own default class (the name capitalised) on the way.
  gdk_set_program_class(application_id.c_str());
  gtk_window_set_default_icon_name(application_id.c_str());

  GRef<GtkApplication> gtk_application = registered_application(application_id);
  CommandLanes commands(post_to_main);
  Launch launch{Shell{application, commands, {}}, {}, {}, std::nullopt, {}};
  launch.shell.handlers.open = [&shell = launch.shell](const OpenDialogOptions& options,
                                                       std::shared_ptr<OnceReply> reply) {
    show_open_dialog(shell, options, std::move(reply));
  };
  launch.shell.handlers.save = [&shell = launch.shell](const SaveDialogOptions& options,
                                                       std::shared_ptr<OnceReply> reply) {
    show_save_dialog(shell, options, std::move(reply));
  };
  launch.shell.handlers.set_menu_enabled = [&shell = launch.shell](const std::vector<MenuItemState>& states) {
    set_menu_enabled(shell, states);
  };
  launch.shell.handlers.send_notification =
      [application = G_APPLICATION(gtk_application.get())](const Notification& notification) {
        send_notification(application, notification);
      };
  g_signal_connect(gtk_application.get(), "activate", G_CALLBACK(on_activate), &launch);

  // From here on a stop request closes the window like its close button does, so the process still ends
  // with 0; one that comes before the main loop runs waits for its first turn.
  const SourceGuard on_term{g_unix_signal_add(SIGTERM, on_stop_signal, &launch.shell)};
  const SourceGuard on_int{g_unix_signal_add(SIGINT, on_stop_signal, &launch.shell)};

  // The program takes no command-line arguments: none are handed on.
  g_application_run(G_APPLICATION(gtk_application.get()), 0, nullptr);
  // The window is gone: the event sources stop first, so none sends into a page that no longer listens
  // while the commands wind down.
  if (launch.stop_events) launch.stop_events();
  // The window is gone. Requests still queued are dropped: the page that sent them is gone. A command
  // still under way (a write flushing to a slow drive) is let finish, up to the bound; one stuck in the
  // kernel on a drive that stopped answering cannot be ended from user space and keeps the process
  // alive until the system gives up on that call. CONFIG.TXT is replaced in one step, so it is old or
  // new either way, never half.
  commands.stop(command_shutdown_bound);
  return launch.failure;
}

}  // namespace veltrana::shell
