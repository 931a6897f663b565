#include "lib/dispatch_command.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "command_arguments.hpp"
#include "lib/offload_batches.hpp"
#include "logger_tags/logger_tags.hpp"
#include "offload/offload.hpp"
#include "profile_listings.hpp"
#include "profiles/profile_store.hpp"
#include "receipt_arguments.hpp"
#include "receipts/receipt_store.hpp"
#include "recorded_write/recorded_write.hpp"
#include "schema/bridge_schema.hpp"
#include "support/host_system.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {
namespace {

using detail::ArgumentKind;
using detail::Arguments;
using detail::ArgumentSpec;
using detail::read_arguments;
using nlohmann::ordered_json;

// Only `ok` tells this from a text result: load_profile also replies with a bare JSON string when
// it succeeds.
CommandReply failure_reply(const Failure& failure) {
  return CommandReply{false, ordered_json(failure.message)};
}

// The converter runs only when the outcome holds a value. Inside this template the parameter hides
// any function called to_json, so the caller alone decides the conversion.
template <class T, class ToJson>
CommandReply reply_from(const Expected<T>& outcome, ToJson to_json) {
  if (!outcome) return failure_reply(outcome.failure());
  return CommandReply{true, to_json(outcome.value())};
}

// For operations that have nothing to return: success is `ok` with JSON null, so a null value is
// not a sign of failure.
CommandReply null_reply(const Status& outcome) {
  if (!outcome) return failure_reply(outcome.failure());
  return CommandReply{true, ordered_json(nullptr)};
}

ordered_json device_modules(const volume::VolumeHost& host) {
  ordered_json modules = ordered_json::array();
  for (const Device& device : volume::known_devices(host)) {
    ordered_json module = ordered_json::object();
    module["id"] = device.id;
    module["displayName"] = device.label;
    modules.push_back(std::move(module));
  }
  return modules;
}

// A list of records (profiles, drives), each as its module writes it.
template <class Record>
ordered_json list_json(const std::vector<Record>& records) {
  // Starting from an explicit array makes an empty list reply with [], where a default-constructed
  // value would give null.
  ordered_json array = ordered_json::array();
  for (const Record& record : records) array.push_back(to_json(record));
  return array;
}

ordered_json profile_json(const profiles::ProfileInfo& info) { return profiles::to_json(info); }
ordered_json unlisted_json(const profiles::UnlistedProfiles& unlisted) { return profiles::to_json(unlisted); }
ordered_json text_json(const std::string& text) { return ordered_json(text); }
ordered_json volume_json(const volume::VolumeInfo& info) { return volume::to_json(info); }
ordered_json device_files_json(const volume::DeviceFiles& files) { return volume::to_json(files); }
ordered_json recordings_json(const offload::Recordings& found) {
  ordered_json list = ordered_json::object();
  list["recordings"] = ordered_json::array();
  for (const offload::Recording& recording : found.files) {
    list["recordings"].push_back(ordered_json{{"file", recording.path},
                                              {"size", recording.size},
                                              {"modifiedAt", std::to_string(recording.modified)}});
  }
  list["unreadable"] = ordered_json::array();
  for (const offload::FileResult& entry : found.unreadable) list["unreadable"].push_back(entry.failure);
  return list;
}
ordered_json recording_part_json(const offload::RecordingPart& part) {
  return ordered_json{{"text", part.text}, {"next", part.next}, {"size", part.size}};
}
ordered_json receipts_json(const receipts::ReceiptList& list) { return receipts::to_json(list); }
ordered_json tags_json(const std::vector<logger_tags::LoggerTag>& tags) { return logger_tags::to_json(tags); }
ordered_json tag_json(const std::optional<logger_tags::LoggerTag>& tag) {
  return tag ? logger_tags::to_json(*tag) : ordered_json(nullptr);
}

// The optional text argument as the store's optional value.
std::optional<std::string> optional_text(const Arguments& a, std::string_view key) {
  // The view is copied into a string of its own, so the result does not depend on how long the
  // arguments live. An empty text stays a value and does not turn into nullopt.
  const auto value = a.optional(key);
  return value ? std::optional<std::string>(*value) : std::nullopt;
}

ordered_json recorded_json(const recorded_write::RecordedWrite& write) {
  return recorded_write::to_json(write);
}
ordered_json cut_off_json(const std::vector<recorded_write::CutOffWrite>& writes) {
  return recorded_write::to_json(writes);
}

// A write and its receipt, for the profile the page names: the receipt is kept before the page hears of
// the write, so that closing the window cannot part the two.
template <class Write>
CommandReply recorded_reply(std::string_view command, const Arguments& a, Write write) {
  auto profile = detail::read_profile_reference(command, a.record("profile"));
  if (!profile) return failure_reply(profile.failure());
  return reply_from(write(profile.value()), recorded_json);
}

// The loggers of a copy as the page lists them: {path, folderName} each.
Expected<std::vector<offload::LoggerSource>> offload_sources(const nlohmann::json& loggers) {
  std::vector<offload::LoggerSource> sources;
  for (const nlohmann::json& logger : loggers) {
    const auto path = logger.is_object() ? logger.find("path") : logger.end();
    const auto folder = logger.is_object() ? logger.find("folderName") : logger.end();
    if (!logger.is_object() || path == logger.end() || !path->is_string() || folder == logger.end() ||
        !folder->is_string()) {
      return detail::argument_error("start_offload", "loggers",
                                    "each logger must be a map with the texts `path` and `folderName`");
    }
    sources.push_back({path->get<std::string>(), folder->get<std::string>()});
  }
  return sources;
}

using shell::CommandLane;

struct Handler {
  std::string_view name;
  CommandReply (*run)(const Arguments&, const CommandContext&);
};

// What each command of schema/bridge.json does, in the schema's order. The schema gives its name, its
// arguments (read in the order listed: the first that is missing or not of its kind is the one the page
// is told about), its reply and its lane.
constexpr auto handlers = std::to_array<Handler>({
    {"get_host_os",
     [](const Arguments&, const CommandContext&) {
       return CommandReply{true, ordered_json(host_os_key())};
     }},
    {"list_device_modules",
     [](const Arguments&, const CommandContext& context) {
       return CommandReply{true, device_modules(context.host)};
     }},
    {"find_device_volume",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(volume::find_device_volume(a.required("deviceId"), context.host), volume_json);
     }},
    {"list_device_drives",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(volume::list_device_drives(a.required("deviceId"), context.host),
                         list_json<volume::DriveRecord>);
     }},
    {"mount_device_drive",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(
           volume::mount_device_drive(a.required("deviceId"), a.required("device"), context.host), text_json);
     }},
    // Only a question about the program: it never waits on a drive.
    {"watch_device_drives",
     [](const Arguments& a, const CommandContext& context) {
       const bool watched = context.drive_watch && context.drive_watch->watches(a.required("deviceId"));
       return CommandReply{true, ordered_json(watched)};
     }},
    {"write_config_to_device",
     [](const Arguments& a, const CommandContext& context) {
       return recorded_reply("write_config_to_device", a, [&](const receipts::ProfileReference& profile) {
         return recorded_write::write_config_to_device(a.required("deviceId"), a.required("text"), profile,
                                                       context.host);
       });
     }},
    {"eject_device_volume",
     [](const Arguments& a, const CommandContext& context) {
       return null_reply(volume::eject_device_volume(a.required("deviceId"), context.host));
     }},
    {"write_config_to_drive",
     [](const Arguments& a, const CommandContext& context) {
       return recorded_reply("write_config_to_drive", a, [&](const receipts::ProfileReference& profile) {
         return recorded_write::write_config_to_drive(a.required("deviceId"), a.required("path"),
                                                      a.required("text"), profile, context.host);
       });
     }},
    {"eject_device_drive",
     [](const Arguments& a, const CommandContext& context) {
       return null_reply(
           volume::eject_device_drive(a.required("deviceId"), a.required("path"), context.host));
     }},
    {"reveal_path",
     [](const Arguments& a, const CommandContext& context) {
       return null_reply(volume::reveal_path(a.required("path"), context.host));
     }},
    // What the logger holds and what was written to it: its files, and the receipts of writes.
    {"read_device_files",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(volume::read_device_files(a.required("deviceId"), a.required("path"), context.host),
                         device_files_json);
     }},
    // The look at a logger's tracks: its recordings, and one of them a part at a time.
    {"list_recordings",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(offload::list_recordings(a.required("deviceId"), a.required("path"), context.host),
                         recordings_json);
     }},
    {"read_recording",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(offload::read_recording(a.required("deviceId"), a.required("path"), a.required("file"),
                                                 *a.optional_count("offset"), *a.optional_count("length"),
                                                 context.host),
                         recording_part_json);
     }},
    {"list_write_receipts",
     [](const Arguments& a, const CommandContext&) {
       // Without either the page asks for the whole history; a logger is named by one of them.
       const receipts::ReceiptFilter filter{optional_text(a, "fileSystemUuid"), optional_text(a, "serial")};
       return reply_from(!filter.file_system_uuid && !filter.serial
                             ? receipts::list_all_write_receipts(a.required("deviceId"))
                             : receipts::list_write_receipts(a.required("deviceId"), filter),
                         receipts_json);
     }},
    // The user's tags of loggers, kept on this computer by each logger's identity.
    {"list_logger_tags",
     [](const Arguments& a, const CommandContext&) {
       return reply_from(logger_tags::list_logger_tags(a.required("deviceId")), tags_json);
     }},
    {"set_logger_tag",
     [](const Arguments& a, const CommandContext&) {
       const logger_tags::LoggerKey key{optional_text(a, "fileSystemUuid"), optional_text(a, "serial")};
       return reply_from(logger_tags::set_logger_tag(a.required("deviceId"), key, a.required("tag")), tag_json);
     }},
    // The writes a program's end cut off, each told once; asked by the page when it starts.
    {"take_cut_off_writes",
     [](const Arguments& a, const CommandContext&) {
       return reply_from(recorded_write::take_cut_off_writes(a.required("deviceId")), cut_off_json);
     }},
    // Without a listing, the whole list in one reply. The window names a listing and reads it in parts,
    // `count` records from `from` (0 lists the folder anew): a part shorter than asked is the last.
    {"list_profiles",
     [](const Arguments& a, const CommandContext& context) {
       const std::string& device_id = a.required("deviceId");
       const auto listing = a.optional("listing");
       if (!listing) return reply_from(profiles::list_profiles(device_id), list_json<profiles::ProfileInfo>);
       return reply_from(context.profile_listings->part(device_id, *listing, a.optional_count("from").value_or(0),
                                                        a.optional_count("count").value_or(SIZE_MAX)),
                         list_json<profiles::ProfileInfo>);
     }},
    {"count_unlisted_profiles",
     [](const Arguments& a, const CommandContext&) {
       return reply_from(profiles::count_unlisted_profiles(a.required("deviceId")), unlisted_json);
     }},
    {"save_profile",
     [](const Arguments& a, const CommandContext&) {
       return reply_from(profiles::save_profile(a.required("deviceId"), a.required("displayName"),
                                                a.required("text"), a.optional("profileId")),
                         profile_json);
     }},
    {"load_profile",
     [](const Arguments& a, const CommandContext&) {
       return reply_from(profiles::load_profile(a.required("deviceId"), a.required("profileId")), text_json);
     }},
    {"delete_profile",
     [](const Arguments& a, const CommandContext&) {
       return null_reply(profiles::delete_profile(a.required("deviceId"), a.required("profileId")));
     }},
    {"import_profile",
     [](const Arguments& a, const CommandContext&) {
       // An import always makes a new profile: the same save, without an id.
       return reply_from(
           profiles::save_profile(a.required("deviceId"), a.required("displayName"), a.required("text"),
                                  std::nullopt),
           profile_json);
     }},
    {"read_text_file",
     [](const Arguments& a, const CommandContext&) {
       return reply_from(profiles::read_text_file(a.required("path")), text_json);
     }},
    {"write_text_file",
     [](const Arguments& a, const CommandContext&) {
       return null_reply(profiles::write_text_file(a.required("path"), a.required("text")));
     }},
    // The copies of the loggers' recordings: the copy runs on a thread of its own and tells its progress
    // and its end as events, so that these answer at once.
    {"start_offload",
     [](const Arguments& a, const CommandContext& context) {
       auto sources = offload_sources(a.list("loggers"));
       if (!sources) return failure_reply(sources.failure());
       return reply_from(context.offloads->start(a.required("deviceId"), std::move(sources).value(),
                                                 a.required("destination"), a.flag("clearAfterVerify")),
                         text_json);
     }},
    {"cancel_offload",
     [](const Arguments& a, const CommandContext& context) {
       return null_reply(context.offloads->cancel(a.required("batchId")));
     }},
    {"clear_offloaded",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(
           context.offloads->clear(a.required("batchId"), a.required("deviceId"), a.required("path")),
           [](const ordered_json& report) { return report; });
     }},
    // The look at a copy's tracks reads the folder the batch wrote, which the page never names.
    {"list_copied_recordings",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(
           context.offloads->copied_recordings(a.required("batchId"), a.required("deviceId"), a.required("path")),
           recordings_json);
     }},
    {"read_copied_recording",
     [](const Arguments& a, const CommandContext& context) {
       return reply_from(context.offloads->read_copied(a.required("batchId"), a.required("deviceId"),
                                                       a.required("path"), a.required("file"),
                                                       *a.optional_count("offset"), *a.optional_count("length")),
                         recording_part_json);
     }},
});

// A command on one side only, or in another order, fails the build.
static_assert([] {
  if (std::size(schema::commands) != handlers.size()) return false;
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    if (schema::commands[i].name != handlers[i].name) return false;
  }
  return true;
}());

ArgumentKind kind_of(schema::ArgumentKind kind) {
  switch (kind) {
    case schema::ArgumentKind::text:
      return ArgumentKind::text;
    case schema::ArgumentKind::count:
      return ArgumentKind::count;
    case schema::ArgumentKind::record:
      return ArgumentKind::record;
    case schema::ArgumentKind::flag:
      return ArgumentKind::flag;
    case schema::ArgumentKind::list:
      return ArgumentKind::list;
  }
  return ArgumentKind::text;
}

struct Command {
  std::string_view name;
  std::vector<ArgumentSpec> arguments;
  CommandReply (*run)(const Arguments&, const CommandContext&);
  // Commands that touch the drive may wait on it for as long as it takes; they get a lane of their own.
  CommandLane lane;
  std::string_view logger;  // the argument naming the one logger it is for, or empty
};

const auto command_table = [] {
  std::array<Command, handlers.size()> table{};
  for (std::size_t i = 0; i < handlers.size(); ++i) {
    const schema::Command& described = schema::commands[i];
    std::vector<ArgumentSpec> arguments;
    for (const schema::Argument& argument : described.arguments) {
      arguments.push_back({argument.key, argument.optional, kind_of(argument.kind)});
    }
    table[i] = Command{described.name, std::move(arguments), handlers[i].run,
                       described.drive_lane ? CommandLane::drive : CommandLane::other, described.logger};
  }
  return table;
}();

// The size comes from the table's type, so the list cannot fall out of step with it. It must stay
// below command_table: both are filled in order of definition within this file, and the names are
// copied from the finished rows.
const auto names = [] {
  std::array<std::string_view, std::tuple_size_v<decltype(command_table)>> list{};
  std::ranges::transform(command_table, list.begin(), &Command::name);
  return list;
}();

}  // namespace

DriveWatchState::DriveWatchState(std::vector<std::string> device_ids)
    : device_ids_(std::move(device_ids)),
      active_(std::make_unique<std::atomic<bool>[]>(device_ids_.size())) {}

bool DriveWatchState::watches(std::string_view device_id) const {
  for (std::size_t device = 0; device < device_ids_.size(); ++device) {
    if (device_ids_[device] == device_id) return active_[device].load();
  }
  return false;
}

CommandContext::CommandContext(volume::VolumeHost host, std::shared_ptr<const DriveWatchState> drive_watch)
    : host(std::move(host)),
      drive_watch(std::move(drive_watch)),
      profile_listings(std::make_shared<ProfileListings>()),
      offloads(std::make_shared<OffloadBatches>(this->host)) {}

// The span points at the static list, so callers may keep it for as long as the program runs.
std::span<const std::string_view> command_names() { return names; }

CommandLane command_lane(std::string_view command) {
  for (const Command& row : command_table) {
    if (row.name == command) return row.lane;
  }
  // An unknown name still needs a lane to be carried to dispatch_command, which is where it is
  // turned down.
  return CommandLane::other;
}

std::optional<std::string> command_logger(const CommandRequest& request) {
  const auto* arguments = std::get_if<nlohmann::json>(&request.payload);
  if (arguments == nullptr || !arguments->is_object()) return std::nullopt;
  for (const Command& row : command_table) {
    if (row.name != request.command || row.logger.empty()) continue;
    const auto named = arguments->find(row.logger);
    if (named == arguments->end() || !named->is_string()) return std::nullopt;
    return named->get<std::string>();
  }
  return std::nullopt;
}

// The return value says whether the name was known, not whether the command succeeded. For
// delete_profile without a profileId, the row is found, read_arguments fails, the page gets
// "invalid args `profileId` for command `delete_profile`: ..." with `ok` false, and the result is
// still true.
bool dispatch_command(const CommandRequest& request, const ReplyChannel& reply,
                      const CommandContext& context) {
  for (const Command& command : command_table) {
    if (command.name != request.command) continue;
    // The row's own function is reached only through this check, which is why the functions can
    // call required() without testing for missing values.
    auto arguments = read_arguments(command.name, request.payload, command.arguments);
    if (!arguments) {
      reply(failure_reply(arguments.failure()));
    } else {
      reply(command.run(arguments.value(), context));
    }
    return true;
  }
  // No reply has been sent on this path, which leaves the caller free to send its own.
  return false;
}

}  // namespace veltrana
