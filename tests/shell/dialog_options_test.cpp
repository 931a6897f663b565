/*
 * Checks how the argument records of the open and save dialog commands become option structs.
 * Small helpers turn JSON text into a record and hand it to the parser under test, which answers
 * either the options or an error sentence. Missing and null values fall back to defaults, while a
 * value of the wrong type refuses the whole request. Both dialogs word their refusals alike,
 * differing only in the command named in the prefix, and both turn filter extensions into glob
 * patterns that ignore ASCII case.
 */
#include "shell/dialog_options.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>

namespace veltrana::shell {
namespace {

using nlohmann::json;

// json::parse throws on malformed text, so a typo in a case shows up as an exception and cannot
// pass for a refusal by the options parser.
Expected<OpenDialogOptions> parse(const char* args) { return parse_open_dialog_options(json::parse(args)); }

TEST(OpenDialogOptions, ReadsWhatThePageSends) {
  const Expected<OpenDialogOptions> options =
      parse(R"({"options":{"multiple":false,"filters":[{"name":"Config","extensions":["txt"]}]}})");
  ASSERT_TRUE(options) << options.error();
  EXPECT_FALSE(options->multiple);
  ASSERT_EQ(options->filters.size(), 1u);
  EXPECT_EQ(options->filters[0].name, "Config");
  // Each letter becomes a bracket pair of its two cases, so this one pattern matches both
  // config.txt and CONFIG.TXT.
  EXPECT_EQ(options->filters[0].patterns, std::vector<std::string>{"*.[tT][xX][tT]"});
}

TEST(OpenDialogOptions, ChoosesAFolderOnlyWhenAskedWithTrueOrFalse) {
  const Expected<OpenDialogOptions> folder = parse(R"({"options":{"directory":true}})");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(folder->folder);
  EXPECT_FALSE(parse(R"({"options":{}})")->folder);
  // A string is refused outright; it is neither converted to true nor ignored in favour of the
  // default.
  const Expected<OpenDialogOptions> wrong = parse(R"({"options":{"directory":"yes"}})");
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(),
            "invalid args `options` for command `plugin:dialog|open`: `directory` is not true or false");
}

TEST(OpenDialogOptions, MissingValuesTakeTheirDefaults) {
  // The default must come out the same at each level where a value can be absent: no options key,
  // options null, options empty, and a field that is null.
  for (const char* args :
       {R"({})", R"({"options":null})", R"({"options":{}})", R"({"options":{"filters":null}})"}) {
    const Expected<OpenDialogOptions> options = parse(args);
    ASSERT_TRUE(options) << args;
    EXPECT_FALSE(options->multiple);
    EXPECT_TRUE(options->filters.empty());
    EXPECT_EQ(options->start_folder, "");
  }
}

TEST(OpenDialogOptions, StartsInAnAbsoluteFolderOnly) {
  struct Case {
    const char* args;
    const char* start_folder;
  };
  // The element type is spelled out in each entry because a range-for cannot deduce a type from
  // bare nested braces.
  for (const Case& c : {
           // A relative path such as media/R-7350 is no error: parsing succeeds and the start
           // folder stays empty, just as for null or an empty string.
           Case{R"({"options":{"defaultPath":"/media/ana/R-7350"}})", "/media/ana/R-7350"},
           Case{R"({"options":{"defaultPath":null}})", ""},
           Case{R"({"options":{"defaultPath":""}})", ""},
           Case{R"({"options":{"defaultPath":"media/R-7350"}})", ""},
       }) {
    const Expected<OpenDialogOptions> options = parse(c.args);
    ASSERT_TRUE(options) << c.args;
    EXPECT_EQ(options->start_folder, c.start_folder) << c.args;
  }
}

TEST(OpenDialogOptions, WrongTypesAreRefused) {
  struct Case {
    const char* args;
    const char* reason;
  };
  // The cases work inwards, from the record itself to options, its fields, a filter, and finally a
  // single extension. The number 1 for multiple shows that numbers do not count as booleans, and
  // t?t that a wildcard inside an extension is refused.
  for (const Case& c : {
           Case{R"("text")", "the argument record is not an object"},
           Case{R"({"options":[]})", "not an object"},
           Case{R"({"options":{"multiple":1}})", "`multiple` is not true or false"},
           Case{R"({"options":{"filters":{}}})", "`filters` is not a list"},
           Case{R"({"options":{"defaultPath":7}})", "`defaultPath` is not a string"},
           Case{R"({"options":{"filters":[5]}})", "a filter is not an object"},
           Case{R"({"options":{"filters":[{"name":1,"extensions":[]}]}})", "a filter's name is not a string"},
           Case{R"({"options":{"filters":[{"name":"x"}]}})", "a filter's extensions are not a list"},
           Case{R"({"options":{"filters":[{"name":"x","extensions":[1]}]}})", "an extension is not a string"},
           Case{R"({"options":{"filters":[{"name":"x","extensions":["t?t"]}]}})",
                "\"t?t\" is not a file name extension"},
           Case{R"({"options":{"filters":[{"name":"x","extensions":[""]}]}})",
                "\"\" is not a file name extension"},
       }) {
    const Expected<OpenDialogOptions> options = parse(c.args);
    ASSERT_FALSE(options) << c.args;
    // The whole sentence is compared, so changing the prefix or a reason in the parser means
    // changing it here too.
    EXPECT_EQ(options.error(),
              std::string("invalid args `options` for command `plugin:dialog|open`: ") + c.reason);
  }
  // The payload of a command can also be raw bytes, which hold no options to read, so this must be
  // an error and not a set of defaults.
  const Expected<OpenDialogOptions> bytes = parse_open_dialog_options(std::vector<std::uint8_t>{1});
  ASSERT_FALSE(bytes);
}

Expected<SaveDialogOptions> parse_save(const char* args) {
  return parse_save_dialog_options(json::parse(args));
}

TEST(SaveDialogOptions, ReadsWhatThePageSends) {
  const Expected<SaveDialogOptions> options = parse_save(
      R"({"options":{"defaultPath":"/home/ana/CONFIG.TXT","title":"Export settings",)"
      R"("filters":[{"name":"Config","extensions":["txt","cfg"]},{"name":"All","extensions":["*"]}]}})");
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->title, "Export settings");
  EXPECT_EQ(options->start_folder, "/home/ana");
  EXPECT_EQ(options->file_name, "CONFIG.TXT");
  ASSERT_EQ(options->filters.size(), 2u);
  EXPECT_EQ(options->filters[0].name, "Config");
  // One filter keeps all its extensions, in the order sent, as separate patterns.
  EXPECT_EQ(options->filters[0].patterns, (std::vector<std::string>{"*.[tT][xX][tT]", "*.[cC][fF][gG]"}));
  // A lone star is passed through as it is and matches every name, instead of becoming a star, a
  // dot and a star, which would miss names without a dot.
  EXPECT_EQ(options->filters[1].patterns, std::vector<std::string>{"*"});
}

// The folder comes only from an absolute path; the name from the last component of any path.
TEST(SaveDialogOptions, DefaultPathGivesTheStartFolderAndTheName) {
  struct Case {
    const char* args;
    const char* start_folder;
    const char* file_name;
  };
  // The split is at the last slash. A trailing slash leaves the name empty, so /home/ana/ gives
  // the folder /home/ana and no name. A file directly under the root keeps / as its folder instead
  // of an empty string, and exports/Route A.txt loses its relative folder but keeps its name.
  for (const Case& c : {
           Case{R"({})", "", ""},
           Case{R"({"options":null})", "", ""},
           Case{R"({"options":{}})", "", ""},
           Case{R"({"options":{"defaultPath":null,"title":null,"filters":null}})", "", ""},
           Case{R"({"options":{"defaultPath":""}})", "", ""},
           Case{R"({"options":{"defaultPath":"CONFIG.TXT"}})", "", "CONFIG.TXT"},
           Case{R"({"options":{"defaultPath":"exports/Route A.txt"}})", "", "Route A.txt"},
           Case{R"({"options":{"defaultPath":"/home/ana/Route A.txt"}})", "/home/ana", "Route A.txt"},
           Case{R"({"options":{"defaultPath":"/home/ana/"}})", "/home/ana", ""},
           Case{R"({"options":{"defaultPath":"/CONFIG.TXT"}})", "/", "CONFIG.TXT"},
           Case{R"({"options":{"defaultPath":"/"}})", "/", ""},
       }) {
    const Expected<SaveDialogOptions> options = parse_save(c.args);
    ASSERT_TRUE(options) << c.args;
    EXPECT_EQ(options->start_folder, c.start_folder) << c.args;
    EXPECT_EQ(options->file_name, c.file_name) << c.args;
    // No case sets a title or a filter, so both must stay empty whatever the path yields.
    EXPECT_EQ(options->title, "") << c.args;
    EXPECT_TRUE(options->filters.empty()) << c.args;
  }
}

TEST(SaveDialogOptions, WrongTypesAreRefusedInTheSaveDialogsName) {
  struct Case {
    const char* args;
    const char* reason;
  };
  // The extension ../txt is refused because it holds path characters, which have no place in a
  // file name pattern.
  for (const Case& c : {
           Case{R"([])", "the argument record is not an object"},
           Case{R"({"options":"CONFIG.TXT"})", "not an object"},
           Case{R"({"options":{"defaultPath":["/home"]}})", "`defaultPath` is not a string"},
           Case{R"({"options":{"title":1}})", "`title` is not a string"},
           Case{R"({"options":{"filters":"txt"}})", "`filters` is not a list"},
           Case{R"({"options":{"filters":[{"name":"x","extensions":"txt"}]}})",
                "a filter's extensions are not a list"},
           Case{R"({"options":{"filters":[{"name":"x","extensions":["../txt"]}]}})",
                "\"../txt\" is not a file name extension"},
       }) {
    const Expected<SaveDialogOptions> options = parse_save(c.args);
    ASSERT_FALSE(options) << c.args;
    EXPECT_EQ(options.error(),
              std::string("invalid args `options` for command `plugin:dialog|save`: ") + c.reason);
  }
  const Expected<SaveDialogOptions> bytes = parse_save_dialog_options(std::vector<std::uint8_t>{1});
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(),
            "invalid args `options` for command `plugin:dialog|save`: the IPC call used a bytes payload");
}

// Only letters get a bracket pair: in mp3 the digit stays bare, and in tar.gz the inner dot is
// kept between the bracketed letters. The case of the input makes no difference, since txt and TXT
// give the same pattern.
TEST(OpenDialogOptions, ExtensionPatternsIgnoreAsciiCase) {
  EXPECT_EQ(extension_pattern("txt"), "*.[tT][xX][tT]");
  EXPECT_EQ(extension_pattern("TXT"), "*.[tT][xX][tT]");
  EXPECT_EQ(extension_pattern("tar.gz"), "*.[tT][aA][rR].[gG][zZ]");
  EXPECT_EQ(extension_pattern("mp3"), "*.[mM][pP]3");
  EXPECT_EQ(extension_pattern("*"), "*");
}

}  // namespace
}  // namespace veltrana::shell
