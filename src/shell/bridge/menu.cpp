#include "shell/menu.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <variant>

namespace veltrana::shell {
namespace {

constexpr Accelerator primary(std::string_view key) { return {key, true, false}; }
constexpr Accelerator primary_shift(std::string_view key) { return {key, true, true}; }
constexpr Accelerator plain(std::string_view key) { return {key, false, false}; }

constexpr Accelerator close_keys[] = {primary("w")};
constexpr Accelerator quit_keys[] = {primary("q")};
constexpr Accelerator undo_keys[] = {primary("z")};
constexpr Accelerator redo_keys[] = {primary_shift("z")};
constexpr Accelerator cut_keys[] = {primary("x")};
constexpr Accelerator copy_keys[] = {primary("c")};
constexpr Accelerator paste_keys[] = {primary("v")};
constexpr Accelerator select_all_keys[] = {primary("a")};
constexpr Accelerator save_keys[] = {primary("s")};
constexpr Accelerator save_as_keys[] = {primary_shift("s")};
constexpr Accelerator load_keys[] = {primary("o")};
// The keypad's Enter is a key of its own to the toolkit; both write.
constexpr Accelerator write_keys[] = {primary("Return"), primary("KP_Enter")};
constexpr Accelerator eject_keys[] = {primary("e")};
constexpr Accelerator full_screen_keys[] = {plain("F11")};
constexpr Accelerator help_keys[] = {plain("F1")};

constexpr MenuItem separator{};

constexpr MenuItem page_item(std::string_view label, std::string_view command,
                             std::span<const Accelerator> keys = {}) {
  return MenuItem{label, command, NativeAction::none, keys};
}
constexpr MenuItem native_item(std::string_view label, NativeAction action,
                               std::span<const Accelerator> keys = {}) {
  return MenuItem{label, {}, action, keys};
}

constexpr MenuItem file_items[] = {
    native_item("Close Window", NativeAction::close_window, close_keys),
    separator,
    native_item("Quit", NativeAction::quit, quit_keys),
};
// Undo and Redo go to the page, which undoes the form's edits as a whole (drop-downs included), where
// the web view's own undo would only reach the text box in focus.
constexpr MenuItem edit_items[] = {
    page_item("Undo", "undo", undo_keys),
    page_item("Redo", "redo", redo_keys),
    separator,
    native_item("Cut", NativeAction::cut, cut_keys),
    native_item("Copy", NativeAction::copy, copy_keys),
    native_item("Paste", NativeAction::paste, paste_keys),
    separator,
    native_item("Select All", NativeAction::select_all, select_all_keys),
};
// Rename has no key of its own here: the page takes F2 in its list of profiles, where it means that list.
constexpr MenuItem profile_items[] = {
    page_item("Save", "save", save_keys),
    page_item("Save As…", "saveAs", save_as_keys),
    page_item("Load…", "load", load_keys),
    separator,
    page_item("Rename…", "rename"),
    page_item("Duplicate", "duplicate"),
    page_item("Export…", "export"),
    page_item("Delete…", "delete"),
    separator,
    page_item("Revert to saved", "revert"),
};
constexpr MenuItem device_items[] = {
    page_item("Write CONFIG.TXT to R-7350", "write", write_keys),
    page_item("Write to all loggers…", "writeAll"),
    page_item("Eject R-7350", "eject", eject_keys),
    page_item("Reveal in file manager", "reveal"),
    separator,
    page_item("History", "history"),
};
constexpr MenuItem view_items[] = {
    native_item("Full Screen", NativeAction::full_screen, full_screen_keys),
};
constexpr MenuItem window_items[] = {
    native_item("Minimize", NativeAction::minimize),
    native_item("Maximize", NativeAction::maximize),
};
constexpr MenuItem help_items[] = {
    page_item("Help", "help", help_keys),
    native_item("About", NativeAction::about),
};

constexpr Menu menus[] = {
    {"_File", file_items}, {"_Edit", edit_items},     {"_Profile", profile_items}, {"_Device", device_items},
    {"_View", view_items}, {"_Window", window_items}, {"_Help", help_items},
};

bool is_page_command(std::string_view name) {
  return std::ranges::any_of(menus, [name](const Menu& menu) {
    return std::ranges::any_of(
        menu.items, [name](const MenuItem& item) { return !item.command.empty() && item.command == name; });
  });
}

Failure invalid_items(std::string_view reason) {
  return fail("invalid args `items` for command `" + std::string(set_menu_enabled_command) +
              "`: " + std::string(reason));
}

}  // namespace

std::span<const Menu> menu_bar() { return menus; }

nlohmann::ordered_json menu_command_payload(std::string_view command) {
  return nlohmann::ordered_json{{"command", command}};
}

Expected<std::vector<MenuItemState>> parse_menu_enabled(const CommandPayload& payload) {
  const auto* record = std::get_if<nlohmann::json>(&payload);
  if (record == nullptr) return invalid_items("the IPC call used a bytes payload");
  if (!record->is_object()) return invalid_items("the argument record is not an object");
  const auto items = record->find("items");
  if (items == record->end()) return invalid_items("missing");
  if (!items->is_object()) return invalid_items("not an object");
  std::vector<MenuItemState> states;
  for (const auto& [name, enabled] : items->items()) {
    if (!is_page_command(name)) return fail("Unknown menu item " + name);
    if (!enabled.is_boolean()) return invalid_items("`" + name + "` is not true or false");
    states.push_back(MenuItemState{name, enabled.get<bool>()});
  }
  return states;
}

}  // namespace veltrana::shell
