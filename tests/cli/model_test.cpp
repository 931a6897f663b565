// The page's model as the command line evaluates it: the real bundle built from ui/src/cli/modelEntry.ts,
// in a real JavaScriptCore context.
#include "cli/model.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/asset_table.hpp"

namespace veltrana::cli {
namespace {

using ::testing::HasSubstr;

const Model& bundled_model() {
  static const Model model = [] {
    auto script = serve_asset(model_bundle_table(), {}, "/model.js");
    EXPECT_TRUE(script) << script.error();
    auto loaded = Model::load(script.value().body);
    EXPECT_TRUE(loaded) << loaded.error();
    return std::move(loaded.value());
  }();
  return model;
}

std::vector<std::string> messages(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) {
    EXPECT_FALSE(finding.line) << "the reader knows no lines, so none may be made up";
    out.push_back(finding.message);
  }
  return out;
}

struct CheckCase {
  const char* name;
  std::string text;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  bool valid;
  bool configuration = true;  // it names a setting
};

TEST(Model, ChecksATextAsTheWindowDoes) {
  const std::vector<CheckCase> cases = {
      {"empty", "", {}, {}, true, false},
      {"a shopping list",
       "Eggs\nMilk = 2 litres\n",
       {"Ignored line: Eggs", "Unknown key: Milk"},
       {},
       true,
       false},
      {"valid",
       "[SETTINGS]\nTimeZone=+02:00\n[RECORD]\nFormat=GPX\n",
       {"Time zone has no effect for this format."},
       {},
       true},
      {"invalid value",
       "TimeZone=+99\nSpeedMask=500KM\n",
       {},
       {"Invalid time zone.", "Use OFF or 1\u2013200 KM/MI."},
       false},
      {"reader warnings in line order",
       "Foo=1\r\nhello\r\n[RECORD]\nformat = nmea\n",
       {"Unknown key: Foo", "Ignored line: hello", "Time zone has no effect for this format."},
       {},
       true},
      {"warnings and errors",
       "\xEF\xBB\xBFWake=25:00\nSchedule=on\nbad line\n",
       {"Ignored line: bad line"},
       {"Wake time must be HH:MM (00:00\u201323:59)."},
       false},
      {"a NUL inside a value", std::string("Format=GP\0X\n", 12), {}, {"Invalid file format."}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = bundled_model().check(c.text);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(messages(checked->warnings), c.warnings);
    EXPECT_EQ(messages(checked->errors), c.errors);
    EXPECT_EQ(checked->valid, c.valid);
    EXPECT_EQ(checked->not_configuration.has_value(), !c.configuration);
    if (checked->not_configuration) {
      EXPECT_THAT(checked->not_configuration->message, HasSubstr("not a configuration"));
    }
  }
}

TEST(Model, FormatsAsTheWindowWritesAndKeepsEveryByteOfAValue) {
  auto empty = bundled_model().format("");
  ASSERT_TRUE(empty) << empty.error();
  auto again = bundled_model().format(empty.value());
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again.value(), empty.value()) << "the canonical text is its own canonical text";
  EXPECT_THAT(empty.value(), HasSubstr("[SETTINGS]\n"));

  // A NUL and characters outside the BMP cross into the script and back unchanged.
  const std::string odd = std::string("Wake=\0\xF0\x9F\x9B\xB0", 10);
  auto formatted = bundled_model().format("Schedule=ON\nMotionDetectionMode=OFF\n" + odd + "\n");
  ASSERT_TRUE(formatted) << formatted.error();
  EXPECT_THAT(formatted.value(), HasSubstr(odd + "\n"));
}

struct ScriptCase {
  const char* name;
  std::string script;
  std::string sentence;  // part of the failure of load, or else of check
};

TEST(Model, AScriptThatThrowsBecomesASentence) {
  const std::vector<ScriptCase> cases = {
      {"throws while loaded", "throw new Error('bundle broke');", "bundle broke"},
      {"not a script", "globalThis.veltranaModel = {", "SyntaxError"},
      {"offers no API", "var x = 1;", "offers no checks"},
      {"throws in a check",
       "globalThis.veltranaModel = { checkText() { throw new TypeError('reader broke'); }, formatText(t) { "
       "return t; } };",
       "reader broke"},
      {"answers no text",
       "globalThis.veltranaModel = { checkText() { return 7; }, formatText(t) { return t; } };",
       "gave no text"},
      {"answers another shape",
       "globalThis.veltranaModel = { checkText() { return '{\"valid\": true, \"errors\": 3}'; } };",
       "unknown shape"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto loaded = Model::load(c.script);
    if (!loaded) {
      EXPECT_THAT(loaded.error(), HasSubstr(c.sentence));
      continue;
    }
    auto checked = loaded->check("Format=GPX\n");
    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error(), HasSubstr(c.sentence));
    // The exception is cleared: the next call is judged on its own.
    auto formatted = loaded->format("same");
    if (formatted) {
      EXPECT_EQ(formatted.value(), "same");
    }
  }
}

}  // namespace
}  // namespace veltrana::cli
