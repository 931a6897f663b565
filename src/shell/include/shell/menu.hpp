#pragma once

// The window's menu bar as one table that names no toolkit: each backend builds its own menus from it
// (GTK's menu bar inside the window, the screen's menu bar on macOS). An item either acts in the shell
// itself (the window, the focused field's clipboard) or hands a command to the page, which owns the
// program's workflows: the page receives it as the event "menu-command" with {"command": name}, and
// says which of these items can be used now through "plugin:menu|set_enabled".

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "schema/bridge_schema.hpp"
#include "shell/request.hpp"
#include "support/result.hpp"

namespace veltrana::shell {

// What the shell does itself, without the page.
enum class NativeAction {
  none,  // the item sends its command to the page
  close_window,
  quit,
  cut,
  copy,
  paste,
  select_all,
  full_screen,
  minimize,
  maximize,
  about,
};

// One key combination. Keys are named as X11 and GDK name them ("s", "Return", "KP_Enter", "F1"), which a
// backend on another host translates. `primary` is Control here and Command on macOS.
struct Accelerator {
  std::string_view key;
  bool primary = false;
  bool shift = false;

  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

struct MenuItem {
  std::string_view label;    // empty for a separator
  std::string_view command;  // the page's command; empty for a native action or a separator
  NativeAction action = NativeAction::none;
  // The first is shown beside the label; any others work the same without being shown.
  std::span<const Accelerator> accelerators = {};

  bool separator() const { return label.empty(); }
};

struct Menu {
  std::string_view title;  // with "_" before the mnemonic letter, as GTK writes it
  std::span<const MenuItem> items;
};

// A label or title of the table in the user's language (a title with its own "_" mnemonic).
std::string translated_label(std::string_view label);

// The menu bar in order: File, Edit, Profile, Device, View, Window, Help, as schema/bridge.json has it.
std::span<const Menu> menu_bar();

// The event that carries a page command, and its payload {"command": name}.
inline constexpr std::string_view menu_command_event = schema::event::menu_command;
nlohmann::ordered_json menu_command_payload(std::string_view command);

// The page's request to enable or disable menu items by their command names:
// {"items": {"save": true, "write": false}}. Items not named keep their state.
inline constexpr std::string_view set_menu_enabled_command = schema::shell_request::set_menu_enabled;

struct MenuItemState {
  std::string command;
  bool enabled;

  friend bool operator==(const MenuItemState&, const MenuItemState&) = default;
};

// Reads the request's arguments. A name that is no page command of the menu bar is refused with
// "Unknown menu item <name>", a value that is not true or false with a sentence naming it; nothing is
// applied from a refused request.
Expected<std::vector<MenuItemState>> parse_menu_enabled(const CommandPayload& payload);

}  // namespace veltrana::shell
