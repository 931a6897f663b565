/*
 * Holds the menu table and the two messages about it that pass between the program and the page.
 * Outwards, a chosen item's command is wrapped as an event payload; inwards, the page's record of
 * enabled states is checked against the same table. A command the table does not hold is therefore
 * refused before any state reaches the menu.
 */
#include "shell/menu.hpp"

#include <algorithm>
#include <functional>
#include <map>
#include <variant>

#include "support/translate.hpp"

namespace veltrana::shell {
namespace {

constexpr Accelerator primary(std::string_view key) { return {key, true, false}; }
constexpr Accelerator primary_shift(std::string_view key) { return {key, true, true}; }
constexpr Accelerator plain(std::string_view key) { return {key, false, false}; }

constexpr MenuItem separator{};

constexpr MenuItem page_item(std::string_view label, std::string_view command,
                             std::span<const Accelerator> keys = {}) {
  return MenuItem{label, command, NativeAction::none, keys};
}
constexpr MenuItem native_item(std::string_view label, NativeAction action,
                               std::span<const Accelerator> keys = {}) {
  return MenuItem{label, {}, action, keys};
}

// The rows of schema/bridge.json, from which the page takes the same labels, commands and keys.
#include "schema/menu_table.inc"

// Native items carry an empty command, so the emptiness test keeps an empty name sent by the page
// from matching one of them.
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

// Every label of the table is a literal, so the view ends in the text's own terminating NUL.
std::string translated_label(std::string_view label) { return _(std::string(label).c_str()); }

nlohmann::ordered_json menu_command_payload(std::string_view command) {
  return nlohmann::ordered_json{{"command", command}};
}

// All or nothing: one unknown name or one value that is not a boolean fails the request, and the
// states read before it are discarded. {"items": {}} is valid and gives an empty list.
Expected<std::vector<MenuItemState>> parse_menu_enabled(const CommandPayload& payload) {
  const auto* record = std::get_if<nlohmann::json>(&payload);
  if (record == nullptr) return invalid_items("the IPC call used a bytes payload");
  if (!record->is_object()) return invalid_items("the argument record is not an object");
  const auto items = record->find("items");
  if (items == record->end()) return invalid_items("missing");
  if (!items->is_object()) return invalid_items("not an object");
  std::vector<MenuItemState> states;
  // The keys of the parsed object are unique, so no command gets two states.
  for (const auto& [name, enabled] : items->items()) {
    if (!is_page_command(name)) return fail("Unknown menu item " + name);
    if (!enabled.is_boolean()) return invalid_items("`" + name + "` is not true or false");
    states.push_back(MenuItemState{name, enabled.get<bool>()});
  }
  return states;
}

}  // namespace veltrana::shell
