// The menu bar of shell/menu.hpp in its customary GTK form. Native items act on the window or on the
// page's focused field; the others hand their command to the page through the same delivery as the
// program's events, and the page says which of them it can act on now.
#include <glib-object.h>
#include <glib.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtk_backend.hpp"
#include "support/translate.hpp"

namespace veltrana::shell::detail {
namespace {

void editing_command(Shell& shell, const char* command) {
  webkit_web_view_execute_editing_command(shell.web_view, command);
}

bool window_in_state(const Shell& shell, GdkWindowState state) {
  GdkWindow* window = gtk_widget_get_window(shell.window);
  return window != nullptr && (gdk_window_get_state(window) & state) != 0;
}

void toggle_full_screen(Shell& shell) {
  if (window_in_state(shell, GDK_WINDOW_STATE_FULLSCREEN)) {
    gtk_window_unfullscreen(GTK_WINDOW(shell.window));
  } else {
    gtk_window_fullscreen(GTK_WINDOW(shell.window));
  }
}

void toggle_maximize(Shell& shell) {
  if (gtk_window_is_maximized(GTK_WINDOW(shell.window))) {
    gtk_window_unmaximize(GTK_WINDOW(shell.window));
  } else {
    gtk_window_maximize(GTK_WINDOW(shell.window));
  }
}

// The program's icon from its own PNG data, at the size the About dialog shows it; null without one.
GRef<GdkPixbuf> program_logo(const AppInfo& app) {
  constexpr int logo_size = 128;
  if (app.icon_png.empty()) return nullptr;
  g_autoptr(GBytes) bytes = g_bytes_new_static(app.icon_png.data(), app.icon_png.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  return GRef<GdkPixbuf>(
      gdk_pixbuf_new_from_stream_at_scale(stream, logo_size, logo_size, TRUE, nullptr, nullptr));
}

// The logo is given as the program's own picture: without it GTK looks the window's icon name up in the
// icon theme, which knows it only once the program is installed, and shows a broken image otherwise.
void about(Shell& shell) {
  const AppInfo& app = shell.application.app;
  const std::string name(app.product_name);
  const std::string version(app.version);
  const std::string title = _("About {product}", {{"product", name}});
  const GRef<GdkPixbuf> logo = program_logo(app);
  gtk_show_about_dialog(GTK_WINDOW(shell.window), "program-name", name.c_str(), "version", version.c_str(),
                        "title", title.c_str(), "logo", logo.get(), nullptr);
}

void act(Shell& shell, NativeAction action) {
  switch (action) {
    case NativeAction::none:
      return;
    case NativeAction::close_window:
    case NativeAction::quit:
      request_close(shell);
      return;
    case NativeAction::cut:
      return editing_command(shell, WEBKIT_EDITING_COMMAND_CUT);
    case NativeAction::copy:
      return editing_command(shell, WEBKIT_EDITING_COMMAND_COPY);
    case NativeAction::paste:
      return editing_command(shell, WEBKIT_EDITING_COMMAND_PASTE);
    case NativeAction::select_all:
      return editing_command(shell, WEBKIT_EDITING_COMMAND_SELECT_ALL);
    case NativeAction::full_screen:
      return toggle_full_screen(shell);
    case NativeAction::minimize:
      return gtk_window_iconify(GTK_WINDOW(shell.window));
    case NativeAction::maximize:
      return toggle_maximize(shell);
    case NativeAction::about:
      return about(shell);
  }
}

struct Binding {
  Shell* shell;
  const MenuItem* item;  // an entry of the static menu table
};

void activate(GtkMenuItem*, gpointer data) {
  const Binding& binding = *static_cast<const Binding*>(data);
  Shell& shell = *binding.shell;
  if (shell.window == nullptr) return;
  if (binding.item->command.empty()) {
    act(shell, binding.item->action);
  } else {
    page_event_sink(shell.events)(menu_command_event, menu_command_payload(binding.item->command));
  }
}

void free_binding(gpointer data, GClosure*) { delete static_cast<Binding*>(data); }

GdkModifierType modifiers_of(const Accelerator& accelerator) {
  unsigned modifiers = 0;
  if (accelerator.primary) modifiers |= GDK_CONTROL_MASK;
  if (accelerator.shift) modifiers |= GDK_SHIFT_MASK;
  return static_cast<GdkModifierType>(modifiers);
}

// The window handles an accelerator before the web view sees the key, and only while its item is
// sensitive: a disabled item's key reaches the page, which ignores it for the same reason.
void add_accelerators(GtkWidget* entry, GtkAccelGroup* accelerators, const MenuItem& item) {
  bool first = true;
  for (const Accelerator& accelerator : item.accelerators) {
    const std::string key(accelerator.key);
    gtk_widget_add_accelerator(entry, "activate", accelerators, gdk_keyval_from_name(key.c_str()),
                               modifiers_of(accelerator),
                               first ? GTK_ACCEL_VISIBLE : static_cast<GtkAccelFlags>(0));
    first = false;
  }
}

GtkWidget* submenu(Shell& shell, GtkAccelGroup* accelerators, const Menu& table) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
  for (const MenuItem& item : table.items) {
    if (item.separator()) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    const std::string label = translated_label(item.label);
    GtkWidget* entry = gtk_menu_item_new_with_label(label.c_str());
    g_signal_connect_data(entry, "activate", G_CALLBACK(activate), new Binding{&shell, &item}, free_binding,
                          static_cast<GConnectFlags>(0));
    add_accelerators(entry, accelerators, item);
    if (!item.command.empty()) shell.page_menu_items.emplace(std::string(item.command), entry);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  const std::string title = translated_label(table.title);
  GtkWidget* header = gtk_menu_item_new_with_mnemonic(title.c_str());
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(header), menu);
  return header;
}

}  // namespace

GtkWidget* create_menu_bar(Shell& shell, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  for (const Menu& menu : menu_bar()) {
    gtk_menu_shell_append(GTK_MENU_SHELL(bar), submenu(shell, accelerators, menu));
  }
  return bar;
}

void set_menu_enabled(Shell& shell, const std::vector<MenuItemState>& states) {
  for (const MenuItemState& state : states) {
    const auto found = shell.page_menu_items.find(state.command);
    if (found != shell.page_menu_items.end()) gtk_widget_set_sensitive(found->second, state.enabled);
  }
}

}  // namespace veltrana::shell::detail
