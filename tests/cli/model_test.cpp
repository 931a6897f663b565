// The page's model as the command line evaluates it: the real bundle built from ui/src/cli/modelEntry.ts,
// in a real JavaScriptCore context.
#include "cli/model.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "common/fixtures.hpp"
#include "page/asset_table.hpp"
#include "support/devices.hpp"

namespace veltrana::cli {
namespace {

using ::testing::HasSubstr;
namespace fixtures = veltrana::fixtures;

// Returns the model by value, and gtest's ASSERT macros work only in functions returning void, so
// the failures here are EXPECTs that print the error before value() is reached.
Model load_bundle(const char* path) {
  auto script = serve_asset(model_bundle_table(), {}, path);
  EXPECT_TRUE(script) << script.error();
  auto loaded = Model::load(script.value().body);
  EXPECT_TRUE(loaded) << loaded.error();
  return std::move(loaded.value());
}

// Loaded at the first call and then shared by the tests of this process, including whatever state
// a call leaves in it. Loading it lazily also matters to the death test below, whose child process
// must not have made a context before it picks its engine.
const Model& bundled_model() {
  static const Model model = load_bundle("/model.js");
  return model;
}

// The reader, writer and rules alone, as check and format evaluate them.
const Model& text_model() {
  static const Model model = load_bundle("/text-model.js");
  return model;
}

// Each test of reading and writing runs over both bundles: the text model must answer as the whole does.
struct Bundle {
  const char* name;
  // A pointer to the accessor and not a model, so that building the table below loads no bundle.
  const Model& (*model)();
};
const Bundle both_bundles[] = {{"the whole model", bundled_model}, {"the text model", text_model}};

// Keeps the order of the findings, so a comparison checks both the sentences and their sequence;
// the other fields of a finding are not compared.
std::vector<std::string> messages(const std::vector<Finding>& findings) {
  std::vector<std::string> out;
  for (const auto& finding : findings) out.push_back(finding.message);
  return out;
}

// The expected lists are exact and ordered. In these cases valid is false just where errors are
// listed; warnings alone leave a text valid.
struct CheckCase {
  const char* name;
  std::string text;
  std::vector<std::string> warnings;
  std::vector<std::string> errors;
  bool valid;
  // True by default, so only the empty text and the shopping list spell out false and expect the
  // "not a configuration" finding.
  bool configuration = true;  // it names a setting
};

TEST(Model, ChecksATextAsTheWindowDoes) {
  // The cases also pin down how lenient the reader is. "format = nmea" counts as the Format
  // setting despite its case, its spaces and the CRLF lines before it, and the byte order mark
  // before Wake does not turn it into an unknown key. The time zone warning comes from the rules
  // and follows the reader's own warnings. The NUL case passes its length, 12, because a string
  // built from the bare literal would stop after "Format=GP"; the whole value, NUL included, must
  // be refused.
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
  // Here model is the accessor from the table, hence the call model() in the body.
  for (const auto& [bundle, model] : both_bundles)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(bundle) + ": " + c.name);
      auto checked = model().check(c.text);
      // An ASSERT, as the lines below dereference the result; a failure ends the whole test, with
      // the remaining cases not run.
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
  for (const auto& [bundle, model] : both_bundles) {
    SCOPED_TRACE(bundle);
    auto empty = model().format("");
    ASSERT_TRUE(empty) << empty.error();
    // Formatting the output once more would show a default that is added late or an order that is
    // not stable.
    auto again = model().format(empty.value());
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again.value(), empty.value()) << "the canonical text is its own canonical text";
    EXPECT_THAT(empty.value(), HasSubstr("[SETTINGS]\n"));

    // A NUL and characters outside the BMP cross into the script and back unchanged.
    const std::string odd = std::string("Wake=\0\xF0\x9F\x9B\xB0", 10);
    // The odd line is 10 bytes: "Wake=" is 5, the NUL 1 and the character 4. Its value is no valid
    // time, yet format must write it back as it stands, since judging values is left to check.
    auto formatted = model().format("Schedule=ON\nMotionDetectionMode=OFF\n" + odd + "\n");
    ASSERT_TRUE(formatted) << formatted.error();
    EXPECT_THAT(formatted.value(), HasSubstr(odd + "\n"));
  }
}

TEST(Model, TheTextModelIsTheReaderWriterAndRulesAlone) {
  auto whole = bundled_model().default_text();
  auto texts = text_model().default_text();
  ASSERT_TRUE(whole) << whole.error();
  ASSERT_TRUE(texts) << texts.error();
  // Both bundles must start from the same defaults, or check and format could disagree with the
  // commands that use the whole model.
  EXPECT_EQ(texts.value(), whole.value());
  // What status, history and profiles ask is left to the whole model.
  const std::string_view receipts[] = {R"({"records": [], "skipped": 0})"};
  EXPECT_TRUE(bundled_model().call_text("historyCsv", receipts));
  // A function the bundle does not hold must come back as an error result and not end the process.
  EXPECT_FALSE(text_model().call_text("historyCsv", receipts));
}

// JavaScriptCore takes its options once per process, before its first context: each case runs in a
// process of its own.
TEST(ModelDeathTest, AnInterpretedModelLeavesJavaScriptCoresCompilersOff) {
  // This style runs the test binary afresh for each child. A plain fork would inherit a
  // JavaScriptCore that earlier tests in this process had already started, with its options fixed.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& [engine, compiles] : {std::pair{Engine::interpreted, false}, {Engine::compiling, true}}) {
    // The child exits with 0 only if the model loads, a check runs on it, the option can be read
    // and its value is the expected one. The option is read after the load, when the engine choice
    // has taken effect. The empty pattern accepts any output on stderr.
    EXPECT_EXIT(
        {
          auto script = serve_asset(model_bundle_table(), {}, "/text-model.js");
          auto loaded = Model::load(script.value().body, engine);
          gboolean compiled = FALSE;
          const bool read = jsc_options_get_boolean(JSC_OPTIONS_USE_JIT, &compiled) != FALSE;
          std::exit(loaded && loaded->check("Format=GPX\n") && read && (compiled != FALSE) == compiles ? 0
                                                                                                       : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// A null argument leaves the field as JSON null, which is how a logger that does not tell its UUID
// or serial looks. The path is the same for every drive made here, so it cannot tell two loggers
// apart.
std::string drive_json(const char* uuid, const char* serial) {
  nlohmann::json drive = {{"path", "/media/R-7350"}, {"mounted", true},   {"device", "/dev/sdb1"},
                          {"driveName", nullptr},    {"serial", nullptr}, {"fileSystemUuid", nullptr},
                          {"size", nullptr},         {"canMount", false}, {"canEject", true},
                          {"readOnly", false}};
  if (uuid != nullptr) drive["fileSystemUuid"] = uuid;
  if (serial != nullptr) drive["serial"] = serial;
  return drive.dump();
}

// Shares its mount point with drive_json, so a rule that matched by mount point would take any
// receipt for any drive. The text is fixed and serves the cases where a waiting CONFIG.TXT must
// equal what was written; the sha256 is only filler of the right length, not computed from that
// text.
nlohmann::json receipt(const char* uuid, const char* serial, const char* profile, const char* time) {
  return {{"time", time},
          {"logger",
           {{"fileSystemUuid", uuid == nullptr ? nlohmann::json() : nlohmann::json(uuid)},
            {"serial", serial == nullptr ? nlohmann::json() : nlohmann::json(serial)},
            {"driveName", nullptr},
            {"mountPoint", "/media/R-7350"}}},
          {"profile", {{"id", ""}, {"displayName", profile}, {"builtIn", false}}},
          {"text", "Format=CSV\n"},
          {"sha256", std::string(64, 'a')}};
}

// The status's verdict: only a receipt of this very logger counts (the same rule as the window's), and
// its time is written as the program writes every time for a person.
TEST(Model, AVerdictComesOnlyFromAReceiptOfTheSameLogger) {
  // At UTC+14 the receipt's 2027-01-02T22:25:58Z reads 2027-01-03 12:25:58, so a time left in UTC
  // would show in the date as well as the hour.
  const fixtures::TimeZone zone("Pacific/Kiritimati");
  // Newest first: a later write to another logger that once had the same mount point, then this one's.
  const std::string receipts = nlohmann::json{
      {"records",
       {receipt("2222-BBBB", "SN-2", "Other", "2027-01-02T23:00:00Z"),
        receipt(nullptr, nullptr, "Nameless", "2027-01-02T22:50:00Z"),
        receipt("1111-AAAA", "SN-1", "Ours", "2027-01-02T22:25:58Z")}},
      {"skipped", 0}}.dump();
  // No CONFIG.TXT is left and INFO.TXT, its time read as Unix seconds, dates from 2100, long after
  // the receipts of 2027: the logger has reported since the write, hence "applied".
  const std::string applied_files = R"({"config":null,"info":{"text":"[INFO]\n","modifiedAt":"4102444800"}})";
  struct Case {
    const char* name;
    std::string drive;
    std::string filter;
    std::string verdict;
  };
  // A field that one side lacks does not prevent a match: the first drive has no serial and is
  // matched by UUID. A field that both sides have and that differs does: SN-7 is not SN-1, though
  // the UUIDs agree. Two missing identities are no match either, so the last drive must not take
  // the "Nameless" receipt.
  const std::vector<Case> cases = {
      {"by UUID", drive_json("1111-AAAA", nullptr), R"({"fileSystemUuid":"1111-AAAA"})",
       R"({"verdict":{"kind":"applied","profileName":"Ours","writtenAt":"2027-01-02T22:25:58Z"},)"
       R"("text":"Applied: the logger took “Ours” written 2027-01-03 12:25:58 +1400."})"},
      {"by serial", drive_json(nullptr, "SN-1"), R"({"serial":"SN-1"})",
       R"({"verdict":{"kind":"applied","profileName":"Ours","writtenAt":"2027-01-02T22:25:58Z"},)"
       R"("text":"Applied: the logger took “Ours” written 2027-01-03 12:25:58 +1400."})"},
      {"the same UUID in another logger", drive_json("1111-AAAA", "SN-7"),
       R"({"fileSystemUuid":"1111-AAAA"})",
       R"({"verdict":null,"text":"No write is recorded for this logger."})"},
      {"known by its device alone", drive_json(nullptr, nullptr), "null",
       R"({"verdict":null,"text":"R-7350 holds no CONFIG.TXT; INFO.TXT is its latest report. It tells neither )"
       R"(its serial nor its file system UUID, so which write it holds cannot be told."})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view drive[] = {c.drive};
    // The filter names one field only, the UUID where there is one, even when the drive has a
    // serial too. It is therefore coarser than the verdict, which must still weigh the serial
    // itself.
    auto filter = bundled_model().call_text("receiptFilter", drive);
    ASSERT_TRUE(filter) << filter.error();
    EXPECT_EQ(filter.value(), c.filter);
    // Even handed every receipt of the device, the model picks this logger's alone.
    const std::string_view texts[] = {c.drive, applied_files, receipts};
    auto verdict = bundled_model().call_text("driveVerdict", texts);
    ASSERT_TRUE(verdict) << verdict.error();
    // Compared as text, so the order of the JSON keys counts too.
    EXPECT_EQ(verdict.value(), c.verdict);
  }

  // A CONFIG.TXT other than the last write is no write of this computer's waiting there, nor a
  // logger without any: status says that it differs.
  const std::string ours = drive_json("1111-AAAA", "SN-1");
  // "Format=GPX" against the "Format=CSV" of this logger's receipt: the identity matches and only
  // the content differs, so the answer names the difference and gives no verdict.
  const std::string other_config =
      R"({"config":{"text":"Format=GPX\n","modifiedAt":"4102444800"},"info":null})";
  const std::string_view texts[] = {ours, other_config, receipts};
  auto differs = bundled_model().call_text("driveVerdict", texts);
  ASSERT_TRUE(differs) << differs.error();
  EXPECT_EQ(
      differs.value(),
      R"({"verdict":null,"text":"The CONFIG.TXT waiting on R-7350 differs from the last one written to )"
      R"(this logger."})");
}

// The command line's status says of each logger what its row in the window says, by the same rule.
TEST(Model, ALoggersStateIsTheWindowsRowState) {
  const fixtures::TimeZone zone("Pacific/Kiritimati");
  // Later than the successful write at 22:25:58, so it is the newest attempt. Receipts without an
  // outcome field, like the others here, count as writes that succeeded.
  auto failed = receipt("1111-AAAA", "SN-1", "Ours", "2027-01-02T23:00:00Z");
  failed["outcome"] = "failed";
  failed["failure"] = "Read-only file system (os error 30)";
  const auto list = [](nlohmann::json records) {
    return nlohmann::json{{"records", std::move(records)}, {"skipped", 0}}.dump();
  };
  const std::string written = list({receipt("1111-AAAA", "SN-1", "Ours", "2027-01-02T22:25:58Z")});
  // The text equals the receipt's, and the time, as Unix seconds, is 22:26:40 UTC on the same day,
  // 42 seconds after the receipt.
  const std::string waiting = R"({"config":{"text":"Format=CSV\n","modifiedAt":"1798928800"},"info":null})";
  const std::string applied = R"({"config":null,"info":{"text":"[INFO]\n","modifiedAt":"4102444800"}})";
  // An unmounted logger keeps its identity but has no path, and its case passes "null" for the
  // files, as there is no folder to read them from.
  nlohmann::json unmounted = nlohmann::json::parse(drive_json("1111-AAAA", "SN-1"));
  unmounted["mounted"] = false;
  unmounted["path"] = nullptr;
  struct Case {
    const char* name;
    std::string drive;
    std::string files;
    std::string receipts;
    std::string answer;
  };
  const std::string ours = drive_json("1111-AAAA", "SN-1");
  // The failed case has the same files and the same older receipt as the applied one, so only the
  // newer failure can change the answer. In the last case the waiting text equals the receipt's,
  // yet the receipt belongs to another UUID and the logger is merely ready. The name prefers the
  // serial and falls back to the volume. The x in some raw strings is needed because "30)"
  // followed by a quote would end a plain one.
  const std::vector<Case> cases = {
      {"written, waiting", ours, waiting, written,
       R"({"name":"Serial SN-1","state":{"kind":"written","profileName":"Ours","writtenAt":"2027-01-02T22:25:58Z"},)"
       R"("text":"Written: “Ours”, 2027-01-03 12:25:58 +1400"})"},
      {"applied", ours, applied, written,
       R"({"name":"Serial SN-1","state":{"kind":"applied","profileName":"Ours","writtenAt":"2027-01-02T22:25:58Z"},)"
       R"("text":"Applied: “Ours”, written 2027-01-03 12:25:58 +1400"})"},
      {"its newest attempt failed", ours, applied,
       list({failed, receipt("1111-AAAA", "SN-1", "Ours", "2027-01-02T22:25:58Z")}),
       R"x({"name":"Serial SN-1","state":{"kind":"failed","sentence":"Read-only file system (os error 30)"},)x"
       R"x("text":"Failed: Read-only file system (os error 30)"})x"},
      {"not mounted", unmounted.dump(), "null", written,
       R"({"name":"Serial SN-1","state":{"kind":"notMounted"},"text":"Not mounted"})"},
      {"known by its volume alone, another logger's receipt", drive_json("2222-BBBB", nullptr), waiting,
       written, R"({"name":"Volume 2222-BBBB","state":{"kind":"ready"},"text":"Ready"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string_view texts[] = {c.drive, c.files, c.receipts};
    auto answer = bundled_model().call_text("loggerStatus", texts);
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(answer.value(), c.answer);
  }
}

struct ScriptCase {
  const char* name;
  std::string script;
  std::string sentence;  // part of the failure of load, or else of check
};

TEST(Model, AScriptThatThrowsBecomesASentence) {
  // The first two cases differ in their full stop: "bundle broke" must gain one and "The bundle
  // broke." must not get a second. The last two return from checkText without throwing, once a
  // number instead of text and once JSON whose errors field is 3 and not a list, so the answer
  // itself has to be checked.
  const std::vector<ScriptCase> cases = {
      {"throws while loaded", "throw new Error('bundle broke');", "bundle broke."},
      {"throws a whole sentence", "throw new Error('The bundle broke.');", "The bundle broke."},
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
    // A script may fail at either stage; one that loads must then fail in check, so no case passes
    // without an error.
    if (!loaded) {
      EXPECT_THAT(loaded.error(), HasSubstr(c.sentence));
      EXPECT_FALSE(loaded.error().ends_with("..")) << loaded.error();
      continue;
    }
    auto checked = loaded->check("Format=GPX\n");
    ASSERT_FALSE(checked);
    EXPECT_THAT(checked.error(), HasSubstr(c.sentence));
    // The exception is cleared: the next call is judged on its own.
    auto formatted = loaded->format("same");
    // The last script has no formatText, so a failure is accepted here; where the call succeeds it
    // must return its own text and nothing of the earlier exception.
    if (formatted) {
      EXPECT_EQ(formatted.value(), "same");
    }
  }
}

// The program ships one logger model: its table and both of its bundles hold the R-7350 alone, and a
// bundle refuses a model it does not hold (the tests' R-9000 lives in a test build only).
TEST(ShippedModel, TheTableAndBothBundlesHoldTheOneLoggerModel) {
  // An ASSERT, since front() on an empty table would be undefined behaviour.
  ASSERT_EQ(shipped_devices().size(), 1U);
  EXPECT_EQ(shipped_devices().front().id, "r7350");
  EXPECT_EQ(shipped_devices().front().label, "R-7350");
  for (const Bundle& bundle : both_bundles) {
    SCOPED_TRACE(bundle.name);
    // Both bundles must answer this one, unlike historyCsv, which the text model lacks.
    const auto ids = bundle.model().call_text("deviceIds", {});
    ASSERT_TRUE(ids) << ids.error();
    EXPECT_EQ(ids.value(), R"(["r7350"])");
    EXPECT_TRUE(bundle.model().select_device("r7350"));
    // The refusal must be an error that names the id asked for. The models are shared with the
    // other tests, so the only selection made on them here is the one logger model they hold.
    const auto refused = bundle.model().select_device("r9000");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The configuration model knows no logger model 'r9000'.");
  }
}

}  // namespace
}  // namespace veltrana::cli
