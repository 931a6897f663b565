// The native half against schema/bridge.json, from which the page's types and readers are generated: the
// replies the commands really give, and the records as their modules write them, have exactly the
// schema's keys in its order, each of its type. A key on one side only fails here; a command on one side
// only fails the build (dispatch_command.cpp).

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixtures.hpp"
#include "lib/dispatch_command.hpp"
#include "receipts/receipt_store.hpp"
#include "recorded_write/recorded_write.hpp"
#include "schema/bridge_schema.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {
namespace {

using nlohmann::ordered_json;

// Returns a pointer into the schema's own table, or null for a name it lacks; mismatch turns the
// null into a reason.
const schema::Record* record_named(std::string_view name) {
  for (const schema::Record& record : schema::records) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

// The values are listed by hand, so a new value of either type must be added here too. A JSON
// value that is not a string equals none of them and is refused.
bool is_enum_value(std::string_view type, const ordered_json& value) {
  if (type == "HostOs") return value == "macos" || value == "windows" || value == "other";
  if (type == "ReceiptOutcome") return value == "written" || value == "failed";
  return false;
}

// Where `value` differs from the schema's type (empty when it does not), as a path and a reason.
std::string mismatch(std::string_view type, const ordered_json& value, const std::string& at) {
  // The null ending is taken off before the list ending, so X[]|null means a list or null. For
  // string|null a null passes at once; otherwise five characters go and string is left to check.
  if (type.ends_with("|null")) {
    if (value.is_null()) return {};
    type.remove_suffix(5);
  }
  if (type.ends_with("[]")) {
    if (!value.is_array()) return at + ": not a list";
    type.remove_suffix(2);
    for (std::size_t i = 0; i < value.size(); ++i) {
      // The index joins the path, so a wrong serial in the second drive is reported as
      // "drives[1].serial: not a string". The first mismatch found ends the walk.
      if (auto found = mismatch(type, value[i], at + "[" + std::to_string(i) + "]"); !found.empty())
        return found;
    }
    return {};
  }
  if (type == "string") return value.is_string() ? "" : at + ": not a string";
  if (type == "boolean") return value.is_boolean() ? "" : at + ": not true or false";
  // The JSON library keeps signed and unsigned numbers apart, so a count written from a signed C++
  // integer fails here even when it is not negative.
  if (type == "count") return value.is_number_unsigned() ? "" : at + ": not a count";
  if (type == "null") return value.is_null() ? "" : at + ": not null";
  if (type == "HostOs" || type == "ReceiptOutcome")
    return is_enum_value(type, value) ? "" : at + ": not a value";
  const schema::Record* record = record_named(type);
  if (record == nullptr) return at + ": the schema has no type " + std::string(type);
  if (!value.is_object()) return at + ": not a " + std::string(type);
  std::vector<std::string> expected;
  for (const schema::RecordKey& key : record->keys) {
    if (!value.contains(key.key)) {
      // An optional key that is absent is left out of the expected list as well. When it is
      // present it must have the right type and stand in its schema place.
      if (key.optional) continue;
      return at + ": no key " + std::string(key.key);
    }
    expected.emplace_back(key.key);
    if (auto found = mismatch(key.type, value[std::string(key.key)], at + "." + std::string(key.key));
        !found.empty()) {
      return found;
    }
  }
  std::vector<std::string> written;
  // ordered_json hands the keys back in the order they were written, so the comparison below
  // catches extra keys as well as a wrong order.
  for (const auto& [key, _] : value.items()) written.push_back(key);
  if (written != expected)
    return at + ": keys " + ordered_json(written).dump() + ", the schema's " + ordered_json(expected).dump();
  return {};
}

const schema::Command& command_named(std::string_view name) {
  for (const schema::Command& command : schema::commands) {
    if (command.name == name) return command;
  }
  // Throws where record_named returns null: the names come from this file's own cases, and the
  // caller needs a command to read the reply type from.
  throw std::logic_error("no command " + std::string(name));
}

// The reply a command gives, checked ok, against the reply type the schema names.
std::string reply_mismatch(std::string_view name, const std::string& arguments,
                           const CommandContext& context) {
  std::vector<CommandReply> replies;
  const bool known = dispatch_command(
      CommandRequest{std::string(name), nlohmann::json::parse(arguments)},
      [&](CommandReply reply) { replies.push_back(std::move(reply)); }, context);
  // Replies are counted as soon as dispatch_command returns, so a command that answered later,
  // twice or not at all fails here.
  if (!known || replies.size() != 1) return std::string(name) + ": not answered once";
  if (!replies[0].ok) return std::string(name) + ": failed: " + replies[0].value.dump();
  return mismatch(command_named(name).reply, replies[0].value, std::string(name));
}

TEST(BridgeContract, EveryRecordOfTheSchemaIsOneTheNativeSideKnows) {
  for (const schema::Command& command : schema::commands) {
    // The empty array is only a probe. For a reply that is a plain record, mismatch looks up the
    // type before the value, so a complaint about the value's shape passes and only an unknown
    // type fails.
    EXPECT_EQ(mismatch(command.reply, ordered_json::array(), "").find("has no type"), std::string::npos)
        << command.name;
  }
}

TEST(BridgeContract, TheCommandsAnswerWithTheSchemasRecords) {
  fixtures::TempHome home;
  const CommandContext context(volume::this_host());
  const receipts::LoggerIdentity logger{"1A2B-3C4D", "R7350-0001", "Veltrana R-7350", "/media/R-7350",
                                        "collar 7"};
  // Two receipts, one with a logger's details and a failure, the other with neither, so the listed
  // records are checked both filled in and bare.
  ASSERT_TRUE(receipts::append_write_receipt("r7350", logger, {"p-lake", "Lake", false}, "[SETTINGS]\r\n",
                                             std::chrono::system_clock::now(), {"The drive is full."}));
  ASSERT_TRUE(receipts::append_write_receipt("r7350", {}, {"default", "Default", true}, "[SETTINGS]\r\n"));
  // The order matters: profiles are saved and imported before they are listed, and a tag is set
  // before the tags are read, because an empty list would match whatever its records look like.
  const std::vector<std::pair<std::string_view, std::string>> cases{
      {"get_host_os", "{}"},
      {"list_device_modules", "{}"},
      {"watch_device_drives", R"({"deviceId":"r7350"})"},
      {"save_profile", R"({"deviceId":"r7350","displayName":"Lake","text":"[SETTINGS]\r\n"})"},
      {"import_profile", R"({"deviceId":"r7350","displayName":"Road","text":"[SETTINGS]\r\n"})"},
      {"list_profiles", R"({"deviceId":"r7350"})"},
      {"count_unlisted_profiles", R"({"deviceId":"r7350"})"},
      {"list_write_receipts", R"({"deviceId":"r7350"})"},
      {"set_logger_tag", R"({"deviceId":"r7350","serial":"R7350-0001","tag":"collar 7"})"},
      {"list_logger_tags", R"({"deviceId":"r7350"})"},
      {"take_cut_off_writes", R"({"deviceId":"r7350"})"},
  };
  for (const auto& [name, arguments] : cases) EXPECT_EQ(reply_mismatch(name, arguments, context), "") << name;
}

TEST(BridgeContract, TheDriveRecordsAreWrittenWithTheSchemasKeys) {
  // Left at its defaults, so the list below holds one bare record and one filled in, and both must
  // fit the same schema type.
  volume::DriveRecord unmounted;
  volume::DriveRecord mounted;
  mounted.path = "/media/R-7350";
  mounted.mounted = true;
  mounted.size = 1024;
  mounted.serial = "R7350-0001";
  EXPECT_EQ(mismatch("DriveRecord[]", ordered_json::array({to_json(unmounted), to_json(mounted)}), "drives"),
            "");

  volume::VolumeInfo found;
  found.path = "/media/R-7350";
  EXPECT_EQ(mismatch("VolumeInfo", to_json(found), "volume"), "");

  volume::DeviceFiles files;
  EXPECT_EQ(mismatch("DeviceFiles", to_json(files), "files"), "");
  files.config = volume::DriveFile{"[SETTINGS]\r\n", "1700000000"};
  EXPECT_EQ(mismatch("DeviceFiles", to_json(files), "files"), "");
}

TEST(BridgeContract, AWritesReplyAndTheWritesCutOffHaveTheSchemasKeys) {
  fixtures::TempHome home;
  const auto receipt =
      receipts::append_write_receipt("r7350", {}, {"default", "Default", true}, "[SETTINGS]\r\n");
  ASSERT_TRUE(receipt);
  // A kept receipt first, then a write with no path and a failure where the receipt would be; both
  // must fit the one RecordedWrite record.
  EXPECT_EQ(mismatch("RecordedWrite",
                     to_json(recorded_write::RecordedWrite{"/media/R-7350", receipt.value()}), "write"),
            "");
  EXPECT_EQ(
      mismatch("RecordedWrite",
               to_json(recorded_write::RecordedWrite{std::nullopt, fail("The receipt could not be kept.")}),
               "write"),
      "");
  const std::vector<recorded_write::CutOffWrite> cut_off{
      {"/media/R-7350", receipts::ProfileReference{"p", "P", false}}, {std::nullopt, std::nullopt}};
  EXPECT_EQ(mismatch("CutOffWrite[]", to_json(cut_off), "cut off"), "");
}

}  // namespace
}  // namespace veltrana
