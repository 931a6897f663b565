// The standard application menu in its customary GTK form. Every item acts natively on the window or
// on the page's focused field; the program itself handles no menu event.
#include <string>

#include "gtk_backend.hpp"

namespace veltrana::shell::detail {
namespace {

using Act = void (*)(Shell&);

struct MenuItem {
  const char* label;  // null: a separator
  guint key = 0;      // accelerator, 0 for none
  GdkModifierType modifiers = static_cast<GdkModifierType>(0);
  Act act = nullptr;
};

constexpr auto ctrl = GDK_CONTROL_MASK;
constexpr auto ctrl_shift = static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK);

template <const char* Command>
void edit(Shell& shell) {
  webkit_web_view_execute_editing_command(shell.web_view, Command);
}
constexpr char undo[] = WEBKIT_EDITING_COMMAND_UNDO;
constexpr char redo[] = WEBKIT_EDITING_COMMAND_REDO;
constexpr char cut[] = WEBKIT_EDITING_COMMAND_CUT;
constexpr char copy[] = WEBKIT_EDITING_COMMAND_COPY;
constexpr char paste[] = WEBKIT_EDITING_COMMAND_PASTE;
constexpr char select_all[] = WEBKIT_EDITING_COMMAND_SELECT_ALL;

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

void minimize(Shell& shell) { gtk_window_iconify(GTK_WINDOW(shell.window)); }

void toggle_maximize(Shell& shell) {
  if (gtk_window_is_maximized(GTK_WINDOW(shell.window))) {
    gtk_window_unmaximize(GTK_WINDOW(shell.window));
  } else {
    gtk_window_maximize(GTK_WINDOW(shell.window));
  }
}

void about(Shell& shell) {
  const std::string name(shell.application.app.product_name);
  const std::string version(shell.application.app.version);
  const std::string title = "About " + name;
  gtk_show_about_dialog(GTK_WINDOW(shell.window), "program-name", name.c_str(), "version", version.c_str(),
                        "title", title.c_str(), nullptr);
}

const MenuItem file_items[] = {
    {"Close Window", GDK_KEY_w, ctrl, request_close},
    {nullptr},
    {"Quit", GDK_KEY_q, ctrl, request_close},
};
const MenuItem edit_items[] = {
    {"Undo", GDK_KEY_z, ctrl, edit<undo>},
    {"Redo", GDK_KEY_z, ctrl_shift, edit<redo>},
    {nullptr},
    {"Cut", GDK_KEY_x, ctrl, edit<cut>},
    {"Copy", GDK_KEY_c, ctrl, edit<copy>},
    {"Paste", GDK_KEY_v, ctrl, edit<paste>},
    {nullptr},
    {"Select All", GDK_KEY_a, ctrl, edit<select_all>},
};
const MenuItem view_items[] = {
    {"Full Screen", GDK_KEY_F11, static_cast<GdkModifierType>(0), toggle_full_screen},
};
const MenuItem window_items[] = {
    {"Minimize", 0, static_cast<GdkModifierType>(0), minimize},
    {"Maximize", 0, static_cast<GdkModifierType>(0), toggle_maximize},
};
const MenuItem help_items[] = {
    {"About", 0, static_cast<GdkModifierType>(0), about},
};

struct Binding {
  Shell* shell;
  Act act;
};

void activate(GtkMenuItem*, gpointer data) {
  const Binding& binding = *static_cast<const Binding*>(data);
  if (binding.shell->window != nullptr) binding.act(*binding.shell);
}

void free_binding(gpointer data, GClosure*) { delete static_cast<Binding*>(data); }

template <std::size_t N>
GtkWidget* submenu(Shell& shell, GtkAccelGroup* accelerators, const char* title, const MenuItem (&items)[N]) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(menu), accelerators);
  for (const MenuItem& item : items) {
    if (item.label == nullptr) {
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
      continue;
    }
    GtkWidget* entry = gtk_menu_item_new_with_label(item.label);
    g_signal_connect_data(entry, "activate", G_CALLBACK(activate), new Binding{&shell, item.act},
                          free_binding, static_cast<GConnectFlags>(0));
    if (item.key != 0) {
      gtk_widget_add_accelerator(entry, "activate", accelerators, item.key, item.modifiers,
                                 GTK_ACCEL_VISIBLE);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
  }
  GtkWidget* header = gtk_menu_item_new_with_mnemonic(title);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(header), menu);
  return header;
}

}  // namespace

GtkWidget* create_menu_bar(Shell& shell, GtkAccelGroup* accelerators) {
  GtkWidget* bar = gtk_menu_bar_new();
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), submenu(shell, accelerators, "_File", file_items));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), submenu(shell, accelerators, "_Edit", edit_items));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), submenu(shell, accelerators, "_View", view_items));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), submenu(shell, accelerators, "_Window", window_items));
  gtk_menu_shell_append(GTK_MENU_SHELL(bar), submenu(shell, accelerators, "_Help", help_items));
  return bar;
}

}  // namespace veltrana::shell::detail
