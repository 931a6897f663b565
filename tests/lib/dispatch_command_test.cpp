/*
 * Sends commands by name through dispatch_command and checks the replies the page would get, down
 * to the wording of failures and the order of JSON keys. The dispatch helpers collect the replies
 * of one request in an Outcome, which also says whether the name was known. Commands that keep
 * files run against a temporary home folder, and write commands against a tmpfs logger in a
 * private mount namespace, skipped where that cannot be had. Requests share state through the home
 * folder, and a listing read in parts also needs one CommandContext passed to all its requests.
 * The last test runs the whole command table with arguments meant to be refused.
 */
#include "lib/dispatch_command.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fixtures.hpp"
#include "receipts/receipt_store.hpp"
#include "volume/host_linux.hpp"
#include "volume/volume_host.hpp"

namespace veltrana {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Every reply a request produced, so tests can check there was exactly one.
struct Outcome {
  // What dispatch_command returned. False means the name is in no table entry, and then the tests
  // expect no reply either.
  bool known = false;
  std::vector<CommandReply> replies;

  // at(0) throws when no reply came, so a silent command fails its test instead of reading past
  // the end of the vector.
  const CommandReply& reply() const { return replies.at(0); }
};

// A host alone makes a context of its own for the one request; a test that sends several requests to one
// program passes one context to them all.
Outcome dispatch(const std::string& command, CommandPayload payload,
                 const CommandContext& context = volume::this_host()) {
  // The callback holds a reference to this local, so the replies must arrive before
  // dispatch_command returns. A default context is a temporary that lives until the end of the
  // caller's full expression, long enough for the call but not for a second request.
  Outcome outcome;
  outcome.known = dispatch_command(
      CommandRequest{command, std::move(payload)},
      [&outcome](CommandReply reply) { outcome.replies.push_back(std::move(reply)); }, context);
  return outcome;
}

// Takes the arguments as JSON text, so a test can send 2.0, -42 or a null just as the page would
// spell it. Text that is not JSON throws out of the test.
Outcome dispatch_json(const std::string& command, const std::string& arguments,
                      const CommandContext& context = volume::this_host()) {
  return dispatch(command, json::parse(arguments), context);
}

// The expected text is the whole sentence, compared exactly, so any change of wording in the
// argument errors shows up in these cases.
struct ArgumentErrorCase {
  std::string command;
  std::string arguments;
  std::string expected;
};

class ArgumentErrors : public testing::TestWithParam<ArgumentErrorCase> {};

TEST_P(ArgumentErrors, FailWithTheSentenceAndRunNothing) {
  const auto& c = GetParam();
  // Made before the request, so that a command which ran by mistake would write into this folder,
  // where the last check of the test looks for it.
  fixtures::TempHome home;
  const Outcome outcome = dispatch_json(c.command, c.arguments);
  ASSERT_TRUE(outcome.known);
  ASSERT_EQ(outcome.replies.size(), 1u);
  EXPECT_FALSE(outcome.reply().ok);
  EXPECT_EQ(outcome.reply().value, nlohmann::ordered_json(c.expected));
  // No operation ran: not even the profile folder was created.
  EXPECT_FALSE(fs::exists(fs::path(home.path()) / "Library"));
}

// The part shared by the find_device_volume cases; what follows it tells a missing key from a
// value of the wrong type.
const std::string device_prefix = "invalid args `deviceId` for command `find_device_volume`: ";

// A key in the wrong case, such as deviceid, counts as missing, and so does any key when the
// arguments are a list. Values are quoted in the sentence by kind: 2.0 stays a floating point
// `2.0`, while 18446744073709551615, the largest unsigned 64-bit number, must not lose digits or
// turn negative. Inside a profile the sentence also names the field, as in "at `builtIn`". A null
// is refused for a required string; the save_profile test further down shows where a null is
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Dispatch, ArgumentErrors,
    testing::Values(
        ArgumentErrorCase{"find_device_volume", "{}",
                          device_prefix + "command find_device_volume missing required key deviceId"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceid":"r7350"})",
                          device_prefix + "command find_device_volume missing required key deviceId"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":5})",
                          device_prefix + "invalid type: integer `5`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":-42})",
                          device_prefix + "invalid type: integer `-42`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":18446744073709551615})",
                          device_prefix + "invalid type: integer `18446744073709551615`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":1.5})",
                          device_prefix + "invalid type: floating point `1.5`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":2.0})",
                          device_prefix + "invalid type: floating point `2.0`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":0.1})",
                          device_prefix + "invalid type: floating point `0.1`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":null})",
                          device_prefix + "invalid type: null, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":true})",
                          device_prefix + "invalid type: boolean `true`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":false})",
                          device_prefix + "invalid type: boolean `false`, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":["r7350"]})",
                          device_prefix + "invalid type: sequence, expected a string"},
        ArgumentErrorCase{"find_device_volume", R"({"deviceId":{"id":"r7350"}})",
                          device_prefix + "invalid type: map, expected a string"},
        // Arguments are read in table order: the first failing one is reported.
        ArgumentErrorCase{"write_config_to_device", R"({"deviceId":"r7350"})",
                          "invalid args `text` for command `write_config_to_device`: command "
                          "write_config_to_device missing required key text"},
        ArgumentErrorCase{"write_config_to_drive", R"({"deviceId":"r7350","text":"x"})",
                          "invalid args `path` for command `write_config_to_drive`: command "
                          "write_config_to_drive missing required key path"},
        ArgumentErrorCase{"eject_device_drive", R"({"deviceId":"r7350","path":7})",
                          "invalid args `path` for command `eject_device_drive`: invalid type: integer `7`, "
                          "expected a string"},
        ArgumentErrorCase{"write_config_to_device", R"({"text":7})",
                          "invalid args `deviceId` for command `write_config_to_device`: command "
                          "write_config_to_device missing required key deviceId"},
        ArgumentErrorCase{"save_profile", R"({"deviceId":"r7350","displayName":"A","profileId":"x"})",
                          "invalid args `text` for command `save_profile`: command save_profile missing "
                          "required key text"},
        ArgumentErrorCase{"save_profile", R"({"deviceId":"r7350","displayName":"A","text":"","profileId":3})",
                          "invalid args `profileId` for command `save_profile`: invalid type: integer `3`, "
                          "expected a string"},
        ArgumentErrorCase{"import_profile", R"({"deviceId":"r7350","displayName":null,"text":""})",
                          "invalid args `displayName` for command `import_profile`: invalid type: null, "
                          "expected a string"},
        ArgumentErrorCase{"load_profile", R"({"deviceId":"r7350","profileId":null})",
                          "invalid args `profileId` for command `load_profile`: invalid type: null, expected "
                          "a string"},
        ArgumentErrorCase{"count_unlisted_profiles", R"({"deviceid":"r7350"})",
                          "invalid args `deviceId` for command `count_unlisted_profiles`: command "
                          "count_unlisted_profiles missing required key deviceId"},
        ArgumentErrorCase{"delete_profile", R"({"deviceId":"r7350"})",
                          "invalid args `profileId` for command `delete_profile`: command delete_profile "
                          "missing required key profileId"},
        ArgumentErrorCase{
            "reveal_path", R"({"deviceId":"r7350"})",
            "invalid args `path` for command `reveal_path`: command reveal_path missing required "
            "key path"},
        ArgumentErrorCase{"list_device_drives", R"({"deviceId":["r7350"]})",
                          "invalid args `deviceId` for command `list_device_drives`: invalid type: sequence, "
                          "expected a string"},
        ArgumentErrorCase{
            "mount_device_drive", R"({"deviceId":"r7350"})",
            "invalid args `device` for command `mount_device_drive`: command mount_device_drive "
            "missing required key device"},
        ArgumentErrorCase{
            "mount_device_drive", R"({"deviceId":"r7350","device":null})",
            "invalid args `device` for command `mount_device_drive`: invalid type: null, expected "
            "a string"},
        ArgumentErrorCase{"watch_device_drives", "{}",
                          "invalid args `deviceId` for command `watch_device_drives`: command "
                          "watch_device_drives missing required key deviceId"},
        ArgumentErrorCase{"read_text_file", "[]",
                          "invalid args `path` for command `read_text_file`: command read_text_file missing "
                          "required key path"},
        // The logger's files and the receipts of writes.
        ArgumentErrorCase{"read_device_files", R"({"deviceId":"r7350"})",
                          "invalid args `path` for command `read_device_files`: command read_device_files "
                          "missing required key path"},
        // A write names the profile its receipt records; a wrong one stops the write before the drive.
        ArgumentErrorCase{"write_config_to_device", R"({"deviceId":"r7350","text":"","profile":"Trip"})",
                          "invalid args `profile` for command `write_config_to_device`: invalid type: string "
                          "\"Trip\", expected a map"},
        ArgumentErrorCase{"write_config_to_drive", R"({"deviceId":"r7350","path":"/media/R-7350","text":""})",
                          "invalid args `profile` for command `write_config_to_drive`: command "
                          "write_config_to_drive missing required key profile"},
        ArgumentErrorCase{
            "write_config_to_drive",
            R"({"deviceId":"r7350","path":"/media/R-7350","text":"","profile":{"id":"a","displayName":"A"}})",
            "invalid args `profile` for command `write_config_to_drive`: missing field `builtIn`"},
        ArgumentErrorCase{
            "write_config_to_device",
            R"({"deviceId":"r7350","text":"","profile":{"id":"a","displayName":"A","builtIn":"no"}})",
            "invalid args `profile` for command `write_config_to_device`: invalid type: string \"no\" at "
            "`builtIn`, expected a boolean"},
        ArgumentErrorCase{
            "write_config_to_device",
            R"({"deviceId":"r7350","text":"","profile":{"id":1,"displayName":"A","builtIn":true}})",
            "invalid args `profile` for command `write_config_to_device`: invalid type: integer `1` at `id`, "
            "expected a string"},
        ArgumentErrorCase{"take_cut_off_writes", "{}",
                          "invalid args `deviceId` for command `take_cut_off_writes`: command "
                          "take_cut_off_writes missing required key deviceId"},
        ArgumentErrorCase{
            "list_write_receipts", R"({"deviceId":"r7350","serial":5})",
            "invalid args `serial` for command `list_write_receipts`: invalid type: integer `5`, "
            "expected a string"},
        ArgumentErrorCase{"set_logger_tag", R"({"deviceId":"r7350","serial":"SN-17"})",
                          "invalid args `tag` for command `set_logger_tag`: command set_logger_tag missing "
                          "required key tag"},
        ArgumentErrorCase{"set_logger_tag", R"({"deviceId":"r7350","serial":"SN-17","tag":null})",
                          "invalid args `tag` for command `set_logger_tag`: invalid type: null, expected a "
                          "string"},
        ArgumentErrorCase{"set_logger_tag", R"({"deviceId":"r7350","fileSystemUuid":17,"tag":"Collar 17"})",
                          "invalid args `fileSystemUuid` for command `set_logger_tag`: invalid type: integer "
                          "`17`, expected a string"},
        ArgumentErrorCase{"write_text_file", R"({"text":"[SETTINGS]\n"})",
                          "invalid args `path` for command `write_text_file`: command write_text_file "
                          "missing required key path"},
        ArgumentErrorCase{"write_text_file", R"({"path":"/tmp/x.txt"})",
                          "invalid args `text` for command `write_text_file`: command write_text_file "
                          "missing required key text"},
        ArgumentErrorCase{"write_text_file", R"({"path":"/tmp/x.txt","text":null})",
                          "invalid args `text` for command `write_text_file`: invalid type: null, expected "
                          "a string"},
        ArgumentErrorCase{"write_text_file", R"({"path":["/tmp/x.txt"],"text":""})",
                          "invalid args `path` for command `write_text_file`: invalid type: sequence, "
                          "expected a string"},
        ArgumentErrorCase{"list_profiles", R"({"deviceId":"r7350","listing":"1","from":-1,"count":2})",
                          "invalid args `from` for command `list_profiles`: invalid type: integer `-1`, "
                          "expected a whole number from 0"},
        ArgumentErrorCase{"list_profiles", R"({"deviceId":"r7350","listing":"1","count":2.5})",
                          "invalid args `count` for command `list_profiles`: invalid type: floating point "
                          "`2.5`, expected a whole number from 0"},
        ArgumentErrorCase{"list_profiles", R"({"deviceId":"r7350","listing":"1","count":"500"})",
                          "invalid args `count` for command `list_profiles`: invalid type: string \"500\", "
                          "expected a whole number from 0"},
        ArgumentErrorCase{"list_profiles", R"({"deviceId":"r7350","listing":7})",
                          "invalid args `listing` for command `list_profiles`: invalid type: integer `7`, "
                          "expected a string"}));

TEST(Dispatch, ABytesPayloadFailsAtTheFirstArgument) {
  // The vector selects the bytes form of the payload, in which no key can be looked up. The first
  // argument the command reads is therefore the one reported.
  const Outcome outcome = dispatch("list_profiles", std::vector<std::uint8_t>{1, 2, 3});
  ASSERT_TRUE(outcome.known);
  ASSERT_EQ(outcome.replies.size(), 1u);
  EXPECT_FALSE(outcome.reply().ok);
  EXPECT_EQ(
      outcome.reply().value.get<std::string>(),
      "invalid args `deviceId` for command `list_profiles`: command list_profiles expected a value for key "
      "deviceId but the IPC call used a bytes payload");

  // A command without arguments has nothing to read, so bytes do not matter to it.
  const Outcome host = dispatch("get_host_os", std::vector<std::uint8_t>{});
  EXPECT_TRUE(host.reply().ok);
}

TEST(Dispatch, UnknownNamesAreNotAnsweredAndCaseCounts) {
  // The names are matched exactly: other capitals, a trailing space, a mere part of a name and the
  // empty string all miss. The false result with no reply leaves the answer to the caller.
  for (const std::string name : {"Get_Host_OS", "GET_HOST_OS", "get_host_os ", "eject", ""}) {
    const Outcome outcome = dispatch_json(name, "{}");
    EXPECT_FALSE(outcome.known) << name;
    EXPECT_TRUE(outcome.replies.empty()) << name;
  }
}

TEST(Dispatch, HostOsIsABuildConstantWhateverTheArguments) {
  for (const std::string arguments : {"{}", R"({"deviceId":"r7350","x":[1,2]})"}) {
    const Outcome outcome = dispatch_json("get_host_os", arguments);
    ASSERT_EQ(outcome.replies.size(), 1u);
    EXPECT_TRUE(outcome.reply().ok);
    // dump() keeps the JSON quotes, so this also proves that the value is a string. The arguments
    // in the second round are not read at all.
    EXPECT_EQ(outcome.reply().value.dump(), "\"other\"");
  }
}

TEST(Dispatch, DeviceModulesListTheLoggerWithKeysInOrder) {
  const Outcome outcome = dispatch_json("list_device_modules", "{}");
  ASSERT_TRUE(outcome.reply().ok);
  // Comparing the dumped text and not the parsed value makes the order of id and displayName part
  // of the check.
  EXPECT_EQ(outcome.reply().value.dump(), R"([{"id":"r7350","displayName":"R-7350"}])");
}

TEST(Dispatch, OperationFailuresArriveAsBareStrings) {
  fixtures::TempHome home;
  // R7350 differs from the known id r7350 only in its capital, and the sentence repeats the id as
  // it was sent.
  const Outcome volume = dispatch_json("find_device_volume", R"({"deviceId":"R7350"})");
  ASSERT_FALSE(volume.reply().ok);
  EXPECT_EQ(volume.reply().value.dump(), "\"Unsupported device id for volume detection: R7350\"");

  // The drive list and the mount refuse an unknown device in the same words.
  for (const std::string command : {"list_device_drives", "mount_device_drive"}) {
    // One set of arguments serves both commands: mount_device_drive needs device, and
    // list_device_drives ignores it.
    const Outcome drives = dispatch_json(command, R"({"deviceId":"R7350","device":"/dev/sdb1"})");
    ASSERT_FALSE(drives.reply().ok) << command;
    EXPECT_EQ(drives.reply().value, volume.reply().value) << command;
  }

  // A profile that does not exist gives the operating system's own error text, with its number,
  // and no sentence about profiles.
  const Outcome load = dispatch_json("load_profile", R"({"deviceId":"r7350","profileId":"missing"})");
  ASSERT_FALSE(load.reply().ok);
  EXPECT_EQ(load.reply().value.get<std::string>(), "No such file or directory (os error 2)");
}

// Two tmpfs loggers under a mount root of the test's own, one of them mounted read-only: the page learns
// which one cannot be written from the drive list itself.
TEST(Dispatch, DriveListTellsAReadOnlyLogger) {
  // Mounting and remounting below must stay invisible to the rest of the machine, so without a
  // namespace of its own the test is skipped, not failed.
  if (const auto& problem = fixtures::enter_private_mount_namespace()) {
    GTEST_SKIP() << "needs a private mount namespace for tmpfs loggers: " << *problem;
  }
  fixtures::ScratchDir scratch(fixtures::ScratchDir::Kind::tmpfs);
  const fs::path root = scratch.path() / "mounts";
  // The two mount points differ only in the case of one letter. Both are expected in the list, so
  // the match on the drive name must accept either.
  scratch.mount_tmpfs(root / "R-7350");
  scratch.mount_tmpfs(root / "r-7350");
  // Remounted only after the tmpfs is in place; the folder stays readable, so the drive is still
  // found and only its readOnly flag differs.
  fixtures::remount_read_only(root / "r-7350");
  // The mount roots alone: no disk service is asked.
  volume::Host host = volume::linux_host({root});
  // Replaces how the host lists drives, so whatever is plugged into the machine running the test
  // cannot appear in the result.
  host.list_drives = volume::scan_mount_roots;

  const Outcome listed = dispatch_json("list_device_drives", R"({"deviceId":"r7350"})", CommandContext(host));
  ASSERT_EQ(listed.replies.size(), 1u);
  ASSERT_TRUE(listed.reply().ok) << listed.reply().value.dump();
  // The roots are scanned in the folder's own order.
  std::map<std::string, json> read_only;
  // Keyed by path, because the order of the records is the order in which the folder is read and
  // can differ from run to run.
  for (const auto& record : listed.reply().value) {
    read_only.emplace(record.at("path").get<std::string>(), record.at("readOnly"));
  }
  EXPECT_EQ(read_only, (std::map<std::string, json>{{(root / "R-7350").string(), false},
                                                    {(root / "r-7350").string(), true}}));
}

TEST(Dispatch, SaveProfileTreatsNullAndAbsentIdsAsNewAndRefusesAnEmptyId) {
  fixtures::TempHome home;
  const Outcome with_null = dispatch_json(
      "save_profile", R"({"deviceId":"r7350","displayName":"Route A","text":"x","profileId":null})");
  const Outcome without_key =
      dispatch_json("save_profile", R"({"deviceId":"r7350","displayName":"Route A","text":"y"})");
  const Outcome empty_id = dispatch_json(
      "save_profile", R"({"deviceId":"r7350","displayName":"Blank","text":"z","profileId":""})");

  for (const Outcome* outcome : {&with_null, &without_key}) {
    ASSERT_TRUE(outcome->reply().ok) << outcome->reply().value.dump();
    // rfind with position 0 tests for a prefix. Route A becomes route-a within the id, and the
    // part after the last dash is left open because it differs for each new profile.
    EXPECT_EQ(outcome->reply().value["id"].get<std::string>().rfind("config-route-a-", 0), 0u);
  }
  // Two new profiles, never one overwriting the other.
  EXPECT_NE(with_null.reply().value["id"], without_key.reply().value["id"]);

  // An empty id is no id: it would name ".txt", which is never listed.
  ASSERT_FALSE(empty_id.reply().ok);
  EXPECT_EQ(empty_id.reply().value.get<std::string>(), "Invalid profile id: ");
  // The refusal alone is not enough: an empty id joined to the ending gives .txt, and this makes
  // sure that no such file was left behind.
  EXPECT_FALSE(fs::exists(fs::path(home.folder()) / ".txt"));

  // The record crosses with its keys in order.
  std::vector<std::string> keys;
  // The reply is an ordered_json, so iterating it gives the keys in the order in which they were
  // written.
  for (const auto& item : with_null.reply().value.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "displayName", "path", "builtIn", "updatedAt"}));
}

TEST(Dispatch, ImportAlwaysMakesANewProfile) {
  fixtures::TempHome home;
  // profileId is not an argument of import_profile. The value "keep" is there to show that it is
  // ignored and cannot pick the profile to overwrite.
  const std::string arguments =
      R"({"deviceId":"r7350","displayName":"Field","text":"[SETTINGS]\n","profileId":"keep"})";
  const Outcome first = dispatch_json("import_profile", arguments);
  const Outcome second = dispatch_json("import_profile", arguments);
  ASSERT_TRUE(first.reply().ok);
  ASSERT_TRUE(second.reply().ok);
  EXPECT_NE(first.reply().value["id"], "keep");
  EXPECT_NE(first.reply().value["id"], second.reply().value["id"]);

  const Outcome listed = dispatch_json("list_profiles", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(listed.reply().ok);
  // Two files really exist, so the second import did not replace the first although name and text
  // were the same.
  EXPECT_EQ(listed.reply().value.size(), 2u);
}

// The ids of a reply's records, in its order.
std::vector<std::string> ids_of(const Outcome& outcome) {
  std::vector<std::string> ids;
  for (const auto& record : outcome.reply().value) ids.push_back(record["id"].get<std::string>());
  return ids;
}

// Writes one small profile file for each id, with the id as the file's name before .txt. It can be
// called again to add files to a folder that already has some.
void store_profiles(const fixtures::TempHome& home, std::initializer_list<std::string_view> ids) {
  fs::create_directories(home.folder());
  for (const std::string_view id : ids)
    std::ofstream(fs::path(home.folder()) / (std::string(id) + ".txt")) << "[SETTINGS]\n";
}

// Builds the arguments for one part of a listing: part_of("1", 2, 2) asks for records 2 and 3,
// counted from 0, of listing "1". The name goes into the JSON unescaped, so it must hold no quotes
// or backslashes.
std::string part_of(std::string_view listing, int from, int count) {
  return R"({"deviceId":"r7350","listing":")" + std::string(listing) + R"(","from":)" + std::to_string(from) +
         R"(,"count":)" + std::to_string(count) + "}";
}

TEST(Dispatch, AListingIsReadInPartsFromOneReadingOfTheFolder) {
  fixtures::TempHome home;
  // Created out of order, so the sorted ids below come from the command and not from the order of
  // creation.
  store_profiles(home, {"e", "a", "d", "b", "c"});
  // One context for all the parts: the records of a listing are kept in it between requests. With
  // the default argument each request would get a fresh context and the second part would find no
  // listing.
  const CommandContext context(volume::this_host());
  const Outcome first = dispatch_json("list_profiles", part_of("1", 0, 2), context);
  ASSERT_TRUE(first.reply().ok) << first.reply().value.dump();
  EXPECT_EQ(ids_of(first), (std::vector<std::string>{"a", "b"}));

  // Later parts come from the folder as it was when the listing began.
  store_profiles(home, {"a0"});
  // Five profiles in parts of two: records 0 and 1, then 2 and 3, then only record 4. The last
  // reply is shorter than the count asked for, and that is how the reader learns it has reached
  // the end.
  const Outcome second = dispatch_json("list_profiles", part_of("1", 2, 2), context);
  const Outcome last = dispatch_json("list_profiles", part_of("1", 4, 2), context);
  EXPECT_EQ(ids_of(second), (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(ids_of(last), (std::vector<std::string>{"e"}));
  // Each record as the whole list's reply has it.
  const Outcome whole = dispatch_json("list_profiles", R"({"deviceId":"r7350"})", context);
  // The whole list is read anew and holds a, a0, b and so on, so b is at index 2 there but at
  // index 1 in the first part, which was read before a0 existed.
  EXPECT_EQ(first.reply().value[1], whole.reply().value[2]);

  // The short part was the end: the records are gone, and a part asked again tells the user to list again.
  const Outcome again = dispatch_json("list_profiles", part_of("1", 2, 2), context);
  // Parts cannot be read again once the end was given out, not even one that was answered before.
  // A reader that loses a part must begin a new listing.
  ASSERT_FALSE(again.reply().ok);
  EXPECT_EQ(again.reply().value.get<std::string>(),
            "The profile list changed while it was read. List the profiles again.");
}

TEST(Dispatch, AListingEndsWithAnEmptyPartWhenItsPartsAreFullAndANewListingReplacesIt) {
  fixtures::TempHome home;
  store_profiles(home, {"a", "b", "c", "d"});
  const CommandContext context(volume::this_host());
  // Four profiles in parts of two fill both parts exactly, so neither is short and the reader
  // cannot tell yet that the list is over. It needs the third request, from 4, whose empty reply
  // ends the listing.
  ASSERT_EQ(ids_of(dispatch_json("list_profiles", part_of("1", 0, 2), context)).size(), 2u);
  ASSERT_EQ(ids_of(dispatch_json("list_profiles", part_of("1", 2, 2), context)).size(), 2u);
  const Outcome end = dispatch_json("list_profiles", part_of("1", 4, 2), context);
  ASSERT_TRUE(end.reply().ok);
  EXPECT_TRUE(end.reply().value.empty());
  // The empty part is a short part too: the records are dropped after it, and record 2 can no
  // longer be read.
  EXPECT_FALSE(dispatch_json("list_profiles", part_of("1", 2, 2), context).reply().ok);

  // A listing begun while another is read takes its place; the other's next part fails, and each name
  // reads its own listing only.
  ASSERT_TRUE(dispatch_json("list_profiles", part_of("2", 0, 1), context).reply().ok);
  // The context keeps one listing at a time. Starting "3" drops the records of "2", so the next
  // part of "2" fails while "3" goes on undisturbed.
  ASSERT_TRUE(dispatch_json("list_profiles", part_of("3", 0, 1), context).reply().ok);
  EXPECT_FALSE(dispatch_json("list_profiles", part_of("2", 1, 1), context).reply().ok);
  // Five records are asked for from index 1 and three are left. A count beyond the end is cut to
  // what is there and is no error.
  EXPECT_EQ(ids_of(dispatch_json("list_profiles", part_of("3", 1, 5), context)),
            (std::vector<std::string>{"b", "c", "d"}));

  // A listing without a count reads to the end in one part; a failed first part keeps nothing.
  EXPECT_EQ(ids_of(dispatch_json("list_profiles", R"({"deviceId":"r7350","listing":"4"})", context)).size(),
            4u);
  // The device id is checked for the first part as for a whole list; ../r7350 would lead out of
  // the device's own folder.
  const Outcome refused =
      dispatch_json("list_profiles", R"({"deviceId":"../r7350","listing":"5","count":1})", context);
  ASSERT_FALSE(refused.reply().ok);
  EXPECT_EQ(refused.reply().value.get<std::string>(), "Invalid device id: ../r7350");
}

TEST(Dispatch, CountUnlistedProfilesAnswersTheCountAndTheFolderInOrder) {
  fixtures::TempHome home;
  const Outcome empty = dispatch_json("count_unlisted_profiles", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(empty.reply().ok) << empty.reply().value.dump();
  // No profile has been stored yet, and the command still succeeds with a count of 0 and names the
  // folder. The expected text is dumped from an ordered_json so that the path is escaped the same
  // way.
  EXPECT_EQ(empty.reply().value.dump(),
            nlohmann::ordered_json({{"count", 0}, {"folder", home.folder()}}).dump());

  // The byte E9 before the dot is not valid UTF-8, so this name cannot go into a JSON reply as it
  // is. The folder must exist by now, since an ofstream creates no folders.
  std::ofstream(fs::path(home.folder()) / "caf\xE9.txt") << "[SETTINGS]\n";
  std::ofstream(fs::path(home.folder()) / "cafe.txt") << "[SETTINGS]\n";
  const Outcome one = dispatch_json("count_unlisted_profiles", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(one.reply().ok);
  // Only the first of the two files is counted: cafe.txt has a plain name and belongs to the
  // ordinary list.
  EXPECT_EQ(one.reply().value.dump(), R"({"count":1,"folder":")" + home.folder() + R"("})");

  const Outcome refused = dispatch_json("count_unlisted_profiles", R"({"deviceId":"../r7350"})");
  ASSERT_FALSE(refused.reply().ok);
  EXPECT_EQ(refused.reply().value.get<std::string>(), "Invalid device id: ../r7350");
}

TEST(Dispatch, ExtraKeysAreIgnored) {
  fixtures::TempHome home;
  const fs::path file = fs::path(home.path()) / "CONFIG.TXT";
  std::ofstream(file, std::ios::binary) << "[SETTINGS]\r\nTimeZone=+01:00";
  // The text must come back with its CRLF and without a line end added after the last line, while
  // the two keys the command does not know change nothing.
  const Outcome outcome =
      dispatch("read_text_file", json{{"path", file.string()}, {"deviceId", "r7350"}, {"extra", 1}});
  ASSERT_TRUE(outcome.reply().ok);
  EXPECT_EQ(outcome.reply().value.get<std::string>(), "[SETTINGS]\r\nTimeZone=+01:00");
}

// One tmpfs logger under a mount root of the test's own, found by scanning the roots alone.
class DispatchedWrite : public testing::Test {
 protected:
  void SetUp() override {
    // A skip here leaves scratch_ and host_ empty. The test body and the helpers below it then do
    // not run, which matters because they use both without checking.
    if (const auto& problem = fixtures::enter_private_mount_namespace()) {
      GTEST_SKIP() << "needs a private mount namespace for a tmpfs logger: " << *problem;
    }
    scratch_.emplace(fixtures::ScratchDir::Kind::tmpfs);
    // logger() builds its path from scratch_, so the scratch folder has to be emplaced before this
    // call. The mount folder one level up, mounts, is the root the host is given next.
    scratch_->mount_tmpfs(logger());
    volume::Host host = volume::linux_host({scratch_->path() / "mounts"});
    // Scanning the roots alone finds the tmpfs logger without a disk service. As a result the
    // logger has only a mount point, and the receipts below show null for its other details.
    host.list_drives = volume::scan_mount_roots;
    host_.emplace(std::move(host));
  }

  fs::path logger() const { return scratch_->path() / "mounts" / "R-7350"; }

  // Both commands get the same profile, which the receipt must repeat. Only write_config_to_drive
  // is told the path; write_config_to_device has to find the logger through the host.
  Outcome write(const std::string& command, const std::string& text) const {
    json arguments = {{"deviceId", "r7350"},
                      {"text", text},
                      {"profile", {{"id", "trip"}, {"displayName", "Trip"}, {"builtIn", false}}}};
    if (command == "write_config_to_drive") arguments["path"] = logger().string();
    // Each call makes its own context from the host, so two writes in one test are tied together
    // only by the files in the home folder.
    return dispatch(command, arguments, *host_);
  }

  fixtures::TempHome home_;
  // Declared after the home and before the host. Members go in reverse order, so the host is gone
  // before the folder it scans is taken down.
  std::optional<fixtures::ScratchDir> scratch_;
  std::optional<volume::VolumeHost> host_;
};

// The receipt is the write's own: the reply already carries it, and the history holds it without any
// further call from the page.
TEST_F(DispatchedWrite, EachWriteCommandLeavesItsReceipt) {
  // The order of the two writes matters for the rest of the test: the first leaves "abc", the
  // second replaces it, and the file check below expects the second text.
  const Outcome to_device = write("write_config_to_device", "abc");
  const Outcome to_drive = write("write_config_to_drive", "[LOG]\r\nRATE=5\r\n");
  std::vector<nlohmann::ordered_json> receipts;
  // Walks the outcomes newest first, because the history is expected in that order. The receipt of
  // the first write therefore ends up last, at receipts.back().
  for (const Outcome* outcome : {&to_drive, &to_device}) {
    ASSERT_EQ(outcome->replies.size(), 1u);
    ASSERT_TRUE(outcome->reply().ok) << outcome->reply().value.dump();
    const auto& value = outcome->reply().value;
    // Two keys and no more: receipt and receiptFailure. The second is present even when nothing
    // went wrong, and is then null.
    EXPECT_EQ(value.size(), 2u) << value.dump();
    EXPECT_TRUE(value.at("receiptFailure").is_null()) << value.dump();
    receipts.push_back(value.at("receipt"));
  }
  EXPECT_EQ(fixtures::read_file(logger() / "CONFIG.TXT"), "[LOG]\r\nRATE=5\r\n");
  const auto& first = receipts.back();
  EXPECT_EQ(first.at("logger").dump(),
            R"({"fileSystemUuid":null,"serial":null,"driveName":null,"mountPoint":")" + logger().string() +
                R"(","tag":null})");
  EXPECT_EQ(first.at("profile").dump(), R"({"id":"trip","displayName":"Trip","builtIn":false})");
  // The SHA-256 of the three bytes abc, the text of the first write. The hash is thus taken over
  // the text as sent, with no line end added.
  EXPECT_EQ(first.at("sha256"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  const Outcome listed = dispatch_json("list_write_receipts", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(listed.reply().ok) << listed.reply().value.dump();
  // Comparing the full text shows that the history gives back each receipt exactly as the write's
  // reply carried it, key order included.
  EXPECT_EQ(listed.reply().value.dump(),
            nlohmann::ordered_json({{"records", receipts}, {"skipped", 0}}).dump());
  // Both writes ended: neither is reported as cut off.
  EXPECT_EQ(dispatch_json("take_cut_off_writes", R"({"deviceId":"r7350"})").reply().value.dump(), "[]");
}

// A receipt that cannot be kept does not undo the write: the reply says the write stood, and why its
// record is missing.
TEST_F(DispatchedWrite, AReceiptThatCannotBeKeptLeavesTheWriteStanding) {
  const fs::path store = fs::path(home_.path()) / "Library" / "Application Support" / "VeltranaConfig";
  fs::create_directories(store);
  // A plain file now has the name the write history folder needs, so the folder cannot be created
  // and the receipt cannot be stored.
  fixtures::write_file(store / "writes", "not a folder");
  const Outcome written = write("write_config_to_drive", "abc");
  // The reply is ok although a part of the work failed: ok speaks for the logger's file only, and
  // the lost receipt is told in receiptFailure.
  ASSERT_TRUE(written.reply().ok) << written.reply().value.dump();
  EXPECT_TRUE(written.reply().value.at("receipt").is_null());
  EXPECT_EQ(written.reply().value.at("receiptFailure"),
            "The write history folder " + (store / "writes").string() +
                " is not a folder. Move that file away, then try again.");
  EXPECT_EQ(fixtures::read_file(logger() / "CONFIG.TXT"), "abc");
}

// A write that fails keeps a receipt that says so, with the write's sentence and what was meant to be
// written, and no marker that would later call it cut off.
TEST_F(DispatchedWrite, AFailedWriteKeepsAFailedReceiptAndNoMarker) {
  // Made read-only after SetUp, so the logger is still found by both commands and the failure
  // comes from the write itself.
  fixtures::remount_read_only(logger());
  for (const std::string command : {"write_config_to_device", "write_config_to_drive"}) {
    const Outcome written = write(command, "abc");
    ASSERT_FALSE(written.reply().ok) << command;
    EXPECT_EQ(written.reply().value, "Read-only file system (os error 30)") << command;
  }
  const Outcome listed = dispatch_json("list_write_receipts", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(listed.reply().ok) << listed.reply().value.dump();
  const auto& records = listed.reply().value["records"];
  // One receipt for each of the two commands. They are alike in all the fields checked, so the
  // loop needs no order.
  ASSERT_EQ(records.size(), 2u) << listed.reply().value.dump();
  for (const auto& record : records) {
    EXPECT_EQ(record["outcome"], "failed");
    EXPECT_EQ(record["failure"], "Read-only file system (os error 30)");
    // The text is kept in the receipt although it never reached the logger, so the history can
    // show what should have been written.
    EXPECT_EQ(record["text"], "abc");
    EXPECT_EQ(record["logger"]["mountPoint"], logger().string());
    EXPECT_EQ(record["profile"]["id"], "trip");
  }
  // Asked after both failures: a failed write has ended, and its receipt is the only trace it may
  // leave.
  const Outcome cut_off = dispatch_json("take_cut_off_writes", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(cut_off.reply().ok) << cut_off.reply().value.dump();
  EXPECT_EQ(cut_off.reply().value.dump(), "[]");
}

// The receipt rows answer the store's records for the logger they name; the history dialog names no
// logger and gets every one's, and an empty name is no logger's name.
TEST(Dispatch, ReceiptsAreListedForTheLoggerTheyName) {
  fixtures::TempHome home;
  // The logger is known by its file system UUID alone; the other four details are absent.
  auto appended = receipts::append_write_receipt(
      "r7350", {"1111-AAAA", std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {"trip", "Trip", false},
      "abc");
  ASSERT_TRUE(appended) << appended.error();
  // The receipt as append_write_receipt returned it is the expected text, so its time and id need
  // no fixed values here.
  const std::string record = appended.value().dump();

  const Outcome mine =
      dispatch_json("list_write_receipts", R"({"deviceId":"r7350","fileSystemUuid":"1111-AAAA"})");
  ASSERT_TRUE(mine.reply().ok) << mine.reply().value.dump();
  EXPECT_EQ(mine.reply().value.dump(), R"({"records":[)" + record + R"(],"skipped":0})");
  // The stored receipt has no serial, and a request for SN-9 must not match it. An empty result is
  // still ok and not an error.
  const Outcome other = dispatch_json("list_write_receipts", R"({"deviceId":"r7350","serial":"SN-9"})");
  ASSERT_TRUE(other.reply().ok) << other.reply().value.dump();
  EXPECT_EQ(other.reply().value.dump(), R"({"records":[],"skipped":0})");
  const Outcome all = dispatch_json("list_write_receipts", R"({"deviceId":"r7350"})");
  ASSERT_TRUE(all.reply().ok) << all.reply().value.dump();
  EXPECT_EQ(all.reply().value.dump(), R"({"records":[)" + record + R"(],"skipped":0})");
  // Empty strings are sent here, where the request before left the keys out. Leaving them out
  // lists all receipts, while an empty name is looked for and found nowhere.
  const Outcome nameless =
      dispatch_json("list_write_receipts", R"({"deviceId":"r7350","fileSystemUuid":"","serial":""})");
  ASSERT_TRUE(nameless.reply().ok) << nameless.reply().value.dump();
  EXPECT_EQ(nameless.reply().value.dump(), R"({"records":[],"skipped":0})");
}

// A tag is set for the logger the page names by its identity, answered as stored, listed, and taken away
// with an empty tag (answered null); a logger the page cannot name is refused with the store's sentence.
TEST(Dispatch, LoggerTagsAreSetListedAndRemoved) {
  fixtures::TempHome home;
  // Returns ok and the dumped value together, so each step below checks both at once. The steps
  // build on each other through the files in the home folder and must stay in this order.
  const auto answer = [](const std::string& command, const std::string& arguments) {
    const Outcome outcome = dispatch_json(command, arguments);
    EXPECT_EQ(outcome.replies.size(), 1u);
    return std::pair{outcome.reply().ok, outcome.reply().value.dump()};
  };
  EXPECT_EQ(answer("list_logger_tags", R"({"deviceId":"r7350"})"), std::pair(true, std::string("[]")));
  // The spaces around the tag are trimmed before it is stored, and the reply shows the stored
  // form, which the page can display without reading the list again.
  EXPECT_EQ(
      answer("set_logger_tag", R"({"deviceId":"r7350","fileSystemUuid":"1A2B-3C4D","serial":"SN-17",)"
                               R"("tag":" Collar 17 "})"),
      std::pair(true, std::string(R"({"fileSystemUuid":"1A2B-3C4D","serial":"SN-17","tag":"Collar 17"})")));
  // One identity is enough: with a null UUID the serial alone names the logger, and the record
  // keeps the null.
  EXPECT_EQ(answer("set_logger_tag",
                   R"({"deviceId":"r7350","serial":"SN-3","fileSystemUuid":null,"tag":"Fox F3"})"),
            std::pair(true, std::string(R"({"fileSystemUuid":null,"serial":"SN-3","tag":"Fox F3"})")));
  EXPECT_EQ(
      answer("list_logger_tags", R"({"deviceId":"r7350"})"),
      std::pair(true, std::string(R"([{"fileSystemUuid":"1A2B-3C4D","serial":"SN-17","tag":"Collar 17"},)"
                                  R"({"fileSystemUuid":null,"serial":"SN-3","tag":"Fox F3"}])")));
  // The record was stored with a UUID and a serial, and the UUID alone is enough to find and
  // remove it.
  EXPECT_EQ(answer("set_logger_tag", R"({"deviceId":"r7350","fileSystemUuid":"1A2B-3C4D","tag":""})"),
            std::pair(true, std::string("null")));
  EXPECT_EQ(
      answer("set_logger_tag", R"({"deviceId":"r7350","tag":"Collar 18"})"),
      std::pair(false, std::string(R"("This logger tells neither its serial nor its file system UUID, so a )"
                                   R"(tag could not find it again.")")));
  // Only the first record is gone. The refused tag in the step before has left nothing in the
  // list.
  EXPECT_EQ(answer("list_logger_tags", R"({"deviceId":"r7350"})"),
            std::pair(true, std::string(R"([{"fileSystemUuid":null,"serial":"SN-3","tag":"Fox F3"}])")));
}

TEST(Dispatch, WriteTextFileAnswersNullOrTheSentence) {
  fixtures::TempHome home;
  const fs::path file = fs::path(home.path()) / "Route A.txt";
  // A successful write has nothing to tell, so the reply is ok with a null value. The file is read
  // back to show that the text was stored unchanged, without a line end added.
  const Outcome written =
      dispatch("write_text_file", json{{"path", file.string()}, {"text", "[LOG]\r\nRATE=5"}});
  ASSERT_EQ(written.replies.size(), 1u);
  ASSERT_TRUE(written.reply().ok) << written.reply().value.dump();
  EXPECT_TRUE(written.reply().value.is_null());
  EXPECT_EQ(fixtures::read_file(file), "[LOG]\r\nRATE=5");

  // The temporary home itself is the path, which is a folder and cannot be replaced by a file. The
  // expected sentence repeats the path between typographic quotes.
  const Outcome folder = dispatch("write_text_file", json{{"path", home.path()}, {"text", "x"}});
  ASSERT_FALSE(folder.reply().ok);
  EXPECT_EQ(folder.reply().value.get<std::string>(),
            "\u201C" + home.path() +
                "\u201D is a folder, so nothing was saved. Choose a file name, then try again.");
}

// Every listed command, given every key any command reads, reads its own by name and answers once. The
// values are refused by every command before it touches a file or a drive: a device id and a path with
// a NUL in them.
TEST(CommandTable, EveryListedCommandReadsItsArgumentsAndAnswersOnce) {
  fixtures::TempHome home;
  // The length 6 is needed to keep the NUL; without it the string would end at r7350, which is a
  // valid id that commands would act on.
  const std::string with_nul("r7350\0", 6);
  // One object for all commands, each of which takes the keys it reads and ignores the others. A
  // new command with a further required key needs that key added here, or the "invalid args" check
  // below fails for it. Its values must also be ones it refuses, since the loop really runs it.
  const json every_key = {{"deviceId", with_nul},
                          {"displayName", "Field day"},
                          {"text", "[SETTINGS]\r\n"},
                          {"profileId", with_nul},
                          {"path", with_nul},
                          {"device", with_nul},
                          {"tag", "Collar 17"},
                          {"logger", json::object()},
                          {"loggers", json::array()},
                          {"destination", with_nul},
                          {"clearAfterVerify", false},
                          {"batchId", with_nul},
                          {"file", "TRACK.GPX"},
                          {"offset", 0u},
                          {"length", 1024u},
                          {"profile", {{"id", "trip"}, {"displayName", "Trip"}, {"builtIn", false}}}};
  std::set<std::string_view> seen;
  for (const std::string_view name : command_names()) {
    // insert reports false in its second member when the name is already there, which gives the
    // check for duplicates.
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
    // Declared outside the macro, because the checks after it need the result. If the command
    // throws, the outcome stays empty and the reply count below stops the test.
    Outcome outcome;
    EXPECT_NO_THROW(outcome = dispatch(std::string(name), every_key)) << name;
    EXPECT_TRUE(outcome.known) << name;
    ASSERT_EQ(outcome.replies.size(), 1u) << name;
    // Success and any other failure are both accepted, as some commands need no arguments. Only
    // the "invalid args" opening is refused, since it means that a key was missing or had the
    // wrong type.
    EXPECT_FALSE(outcome.reply().value.is_string() &&
                 outcome.reply().value.get<std::string>().starts_with("invalid args"))
        << name << ": " << outcome.reply().value.dump();
  }
  // Without these names an empty command table would pass, because the loop above would then check
  // nothing.
  EXPECT_TRUE(seen.contains("write_config_to_device"));
  EXPECT_TRUE(seen.contains("write_text_file"));
  EXPECT_FALSE(seen.contains("plugin:dialog|open")) << "the dialog is the shell's, not a command";
  EXPECT_FALSE(seen.contains("plugin:dialog|save")) << "the dialog is the shell's, not a command";
}

}  // namespace
}  // namespace veltrana
