/*
 * Checks the menu bar's contents, the event that carries a command to the page, the reading of the
 * page's request to enable or disable items, and the choice of the window's title. The menu bar
 * tests walk menu_bar() and flatten its menus into strings, so a mismatch prints as readable text.
 * The request tests feed parsed JSON to parse_menu_enabled and compare either the resulting states
 * or the exact error sentence. The tests share helpers but no state, so their order does not
 * matter.
 */
#include "shell/menu.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "shell/window_title.hpp"

namespace veltrana::shell {
namespace {

using nlohmann::json;

std::vector<std::string> titles() {
  std::vector<std::string> found;
  for (const Menu& menu : menu_bar()) found.emplace_back(menu.title);
  return found;
}

// The items of one menu as "label", "label = command" or "-" for a separator, with the shown key.
std::vector<std::string> items_of(std::string_view title) {
  // A title that no menu has gives an empty list rather than an error, so a renamed menu shows up
  // as a mismatch in the caller's comparison.
  std::vector<std::string> found;
  for (const Menu& menu : menu_bar()) {
    if (menu.title != title) continue;
    for (const MenuItem& item : menu.items) {
      if (item.separator()) {
        found.emplace_back("-");
        continue;
      }
      std::string text(item.label);
      if (!item.command.empty()) text.append(" = ").append(item.command);
      if (!item.accelerators.empty()) {
        // Shows just the first key, the one at the front of the list. Write's second key, on the
        // keypad, is therefore invisible here and has its own test below.
        const Accelerator& key = item.accelerators.front();
        // The modifiers come in a fixed order, whatever the table says: key "z" with primary and
        // shift set gives " [Ctrl+Shift+z]", and "F1" with neither gives " [F1]".
        text.append(" [")
            .append(key.primary ? "Ctrl+" : "")
            .append(key.shift ? "Shift+" : "")
            .append(key.key);
        text.append("]");
      }
      found.push_back(text);
    }
  }
  return found;
}

TEST(MenuBar, MenusInTheirOrder) {
  EXPECT_EQ(titles(),
            (std::vector<std::string>{"_File", "_Edit", "_Profile", "_Device", "_View", "_Window", "_Help"}));
}

TEST(MenuBar, EachMenuHoldsItsItemsCommandsAndKeys) {
  // The map sorts by title, so this test says nothing about the order of the menus, and a menu
  // missing from the map would go unnoticed here. MenusInTheirOrder covers both.
  const std::map<std::string, std::vector<std::string>> expected{
      {"_File", {"Close Window [Ctrl+w]", "-", "Quit [Ctrl+q]"}},
      {"_Edit",
       {"Undo = undo [Ctrl+z]", "Redo = redo [Ctrl+Shift+z]", "-", "Cut [Ctrl+x]", "Copy [Ctrl+c]",
        "Paste [Ctrl+v]", "-", "Select All [Ctrl+a]"}},
      {"_Profile",
       {"Save = save [Ctrl+s]", "Save As… = saveAs [Ctrl+Shift+s]", "Load… = load [Ctrl+o]", "-",
        "Rename… = rename", "Duplicate = duplicate", "Export… = export", "Delete… = delete", "-",
        "Revert to saved = revert"}},
      {"_Device",
       {"Write CONFIG.TXT to R-7350 = write [Ctrl+Return]", "Write to all loggers… = writeAll",
        "Eject R-7350 = eject [Ctrl+e]", "Reveal in file manager = reveal", "-", "History = history"}},
      {"_View", {"Full Screen [F11]"}},
      {"_Window", {"Minimize", "Maximize"}},
      {"_Help", {"Help = help [F1]", "About"}},
  };
  for (const auto& [title, items] : expected) EXPECT_EQ(items_of(title), items) << title;
}

TEST(MenuBar, WriteAlsoTakesTheKeypadsEnter) {
  for (const Menu& menu : menu_bar()) {
    for (const MenuItem& item : menu.items) {
      if (item.command != "write") continue;
      // Copied into a vector so that the whole list is compared at once, order included: Return
      // must stay first, because items_of shows the first key.
      EXPECT_EQ(std::vector<Accelerator>(item.accelerators.begin(), item.accelerators.end()),
                (std::vector<Accelerator>{{"Return", true, false}, {"KP_Enter", true, false}}));
      return;
    }
  }
  // Reached when no item sends "write". Without this the loops would end quietly and the test
  // would pass with nothing checked.
  FAIL() << "no write item";
}

TEST(MenuBar, EveryItemEitherActsNativelyOrSendsACommandAndNoKeyOrCommandIsTakenTwice) {
  // Both sets live outside the loops, so a key or command is compared across the whole bar and not
  // just within its own menu.
  std::set<std::string> keys;
  std::set<std::string_view> commands;
  for (const Menu& menu : menu_bar()) {
    for (const MenuItem& item : menu.items) {
      if (item.separator()) {
        EXPECT_TRUE(item.command.empty() && item.accelerators.empty()) << menu.title;
        continue;
      }
      // Demands exactly one of the two. "Quit" has no command, so it needs a native action; "Save"
      // has a command, so its action must be none. An item with both or with neither fails.
      EXPECT_EQ(item.command.empty(), item.action != NativeAction::none) << item.label;
      // Native items share the empty command, so inserting it would report the second of them as a
      // duplicate.
      if (!item.command.empty()) {
        EXPECT_TRUE(commands.insert(item.command).second) << item.command;
      }
      for (const Accelerator& key : item.accelerators) {
        // The modifiers are part of the name, so Ctrl+z for Undo and Ctrl+Shift+z for Redo count
        // as two different keys.
        const std::string name =
            std::string(key.primary ? "Ctrl+" : "") + (key.shift ? "Shift+" : "") + std::string(key.key);
        EXPECT_TRUE(keys.insert(name).second) << name << " is taken twice";
      }
    }
  }
}

TEST(MenuCommandEvent, CarriesTheCommandByName) {
  EXPECT_EQ(menu_command_event, "menu-command");
  EXPECT_EQ(menu_command_payload("saveAs").dump(), R"({"command":"saveAs"})");
}

TEST(SetMenuEnabled, ReadsTheNamedItems) {
  struct Case {
    const char* args;
    std::vector<MenuItemState> states;
  };
  // The expected states are sorted by name because a nlohmann::json object iterates its keys in
  // that order: undo, redo, help, revert comes back as help, redo, revert, undo. A field beside
  // "items" is ignored.
  for (const Case& c : {
           Case{R"({"items":{}})", {}},
           Case{R"({"items":{"save":true,"write":false}})", {{"save", true}, {"write", false}}},
           Case{R"({"items":{"undo":false,"redo":true,"help":true,"revert":false}})",
                {{"help", true}, {"redo", true}, {"revert", false}, {"undo", false}}},
           Case{R"({"items":{"writeAll":true},"extra":1})", {{"writeAll", true}}},
       }) {
    const Expected<std::vector<MenuItemState>> states = parse_menu_enabled(json::parse(c.args));
    ASSERT_TRUE(states) << c.args << ": " << states.error();
    EXPECT_EQ(states.value(), c.states) << c.args;
  }
}

TEST(SetMenuEnabled, RefusesWhatItCannotApply) {
  const std::string invalid = "invalid args `items` for command `plugin:menu|set_enabled`: ";
  struct Case {
    const char* args;
    std::string error;
  };
  // One bad entry refuses the whole request, even beside a good one such as "save". Names are
  // matched with their case, so "Save", which is a label, is not the command "save".
  for (const Case& c : {
           Case{R"({"items":{"print":true}})", "Unknown menu item print"},
           // Native items are the shell's own: the page names only its commands.
           Case{R"({"items":{"Quit":false}})", "Unknown menu item Quit"},
           Case{R"({"items":{"":true}})", "Unknown menu item "},
           Case{R"({"items":{"Save":true}})", "Unknown menu item Save"},
           Case{R"({"items":{"save":true,"print":false}})", "Unknown menu item print"},
           Case{R"({"items":{"save":1}})", invalid + "`save` is not true or false"},
           Case{R"({"items":{"save":null}})", invalid + "`save` is not true or false"},
           Case{R"({"items":{"save":"true"}})", invalid + "`save` is not true or false"},
           Case{R"({"items":[["save",true]]})", invalid + "not an object"},
           Case{R"({"items":null})", invalid + "not an object"},
           Case{R"({})", invalid + "missing"},
           Case{R"([])", invalid + "the argument record is not an object"},
       }) {
    const Expected<std::vector<MenuItemState>> states = parse_menu_enabled(json::parse(c.args));
    ASSERT_FALSE(states) << c.args;
    EXPECT_EQ(states.error(), c.error) << c.args;
  }
  EXPECT_FALSE(parse_menu_enabled(std::vector<std::uint8_t>{1, 2}));
}

TEST(WindowTitle, FollowsThePageUnlessItHasNone) {
  constexpr std::string_view product = "Veltrana R-7350 Config Toolkit";
  struct Case {
    std::string_view page;
    std::string_view window;
  };
  // A title of nothing but white space counts as none and gives the product's name. Any other is
  // taken unchanged: " Route A " keeps its outer spaces.
  for (const Case& c : {
           Case{"", product},
           Case{" \t\n", product},
           Case{product, product},
           Case{"Alpine patrol — Veltrana R-7350 Config Toolkit",
                "Alpine patrol — Veltrana R-7350 Config Toolkit"},
           Case{"• Alpine patrol — Veltrana R-7350 Config Toolkit",
                "• Alpine patrol — Veltrana R-7350 Config Toolkit"},
           Case{" Route A ", " Route A "},
       }) {
    EXPECT_EQ(window_title(c.page, product), c.window) << c.page;
  }
}

}  // namespace
}  // namespace veltrana::shell
