#include "lib/dispatch_command.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_arguments.hpp"
#include "host_os.hpp"
#include "profiles/profile_store.hpp"
#include "save_profile.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {
namespace {

using detail::ArgumentSpec;
using detail::read_arguments;
using Arguments = std::vector<std::optional<std::string>>;
using nlohmann::ordered_json;

// The value of a required argument; read_arguments has made sure it is there.
const std::string& required(const Arguments& arguments, std::size_t index) { return *arguments[index]; }

CommandReply failure_reply(const Failure& failure) {
  return CommandReply{false, ordered_json(failure.message)};
}

template <class T, class ToJson>
CommandReply reply_from(const Expected<T>& outcome, ToJson to_json) {
  if (!outcome) return failure_reply(outcome.failure());
  return CommandReply{true, to_json(outcome.value())};
}

CommandReply null_reply(const Status& outcome) {
  if (!outcome) return failure_reply(outcome.failure());
  return CommandReply{true, ordered_json(nullptr)};
}

ordered_json device_modules() {
  ordered_json module = ordered_json::object();
  module["id"] = "r7350";
  module["displayName"] = "R-7350";
  return ordered_json::array({module});
}

ordered_json profile_list_json(const std::vector<profiles::ProfileInfo>& list) {
  ordered_json array = ordered_json::array();
  for (const auto& info : list) array.push_back(profiles::to_json(info));
  return array;
}

ordered_json profile_json(const profiles::ProfileInfo& info) { return profiles::to_json(info); }
ordered_json unlisted_json(const profiles::UnlistedProfiles& unlisted) { return profiles::to_json(unlisted); }
ordered_json text_json(const std::string& text) { return ordered_json(text); }
ordered_json volume_json(const volume::VolumeInfo& info) { return volume::to_json(info); }

using volume::VolumeHost;

using shell::CommandLane;

struct Command {
  std::string_view name;
  std::vector<ArgumentSpec> arguments;
  CommandReply (*run)(const Arguments&, const VolumeHost&);
  // Commands that touch the drive may wait on it for as long as it takes; they get a lane of their own.
  CommandLane lane = CommandLane::other;
};

// The program's commands. Arguments are read in the order listed.
const std::array<Command, 13> command_table{{
    {"get_host_os",
     {},
     [](const Arguments&, const VolumeHost&) {
       return CommandReply{true, ordered_json(host_os_key())};
     }},
    {"list_device_modules",
     {},
     [](const Arguments&, const VolumeHost&) {
       return CommandReply{true, device_modules()};
     }},
    {"find_device_volume",
     {{"deviceId"}},
     [](const Arguments& a, const VolumeHost& host) {
       return reply_from(volume::find_device_volume(required(a, 0), host), volume_json);
     },
     CommandLane::drive},
    {"write_config_to_device",
     {{"deviceId"}, {"text"}},
     [](const Arguments& a, const VolumeHost& host) {
       return null_reply(volume::write_config_to_device(required(a, 0), required(a, 1), host));
     },
     CommandLane::drive},
    {"eject_device_volume",
     {{"deviceId"}},
     [](const Arguments& a, const VolumeHost& host) {
       return null_reply(volume::eject_device_volume(required(a, 0), host));
     },
     CommandLane::drive},
    {"reveal_path",
     {{"path"}},
     [](const Arguments& a, const VolumeHost& host) {
       return null_reply(volume::reveal_path(required(a, 0), host));
     },
     CommandLane::drive},
    {"list_profiles",
     {{"deviceId"}},
     [](const Arguments& a, const VolumeHost&) {
       return reply_from(profiles::list_profiles(required(a, 0)), profile_list_json);
     }},
    {"count_unlisted_profiles",
     {{"deviceId"}},
     [](const Arguments& a, const VolumeHost&) {
       return reply_from(profiles::count_unlisted_profiles(required(a, 0)), unlisted_json);
     }},
    {"save_profile",
     {{"deviceId"}, {"displayName"}, {"text"}, {"profileId", true}},
     [](const Arguments& a, const VolumeHost&) {
       const std::optional<std::string_view> profile_id =
           a[3] ? std::optional<std::string_view>(*a[3]) : std::nullopt;
       return reply_from(save_profile(required(a, 0), required(a, 1), required(a, 2), profile_id),
                         profile_json);
     }},
    {"load_profile",
     {{"deviceId"}, {"profileId"}},
     [](const Arguments& a, const VolumeHost&) {
       return reply_from(profiles::load_profile(required(a, 0), required(a, 1)), text_json);
     }},
    {"delete_profile",
     {{"deviceId"}, {"profileId"}},
     [](const Arguments& a, const VolumeHost&) {
       return null_reply(profiles::delete_profile(required(a, 0), required(a, 1)));
     }},
    {"import_profile",
     {{"deviceId"}, {"displayName"}, {"text"}},
     [](const Arguments& a, const VolumeHost&) {
       // An import always makes a new profile: the same save, without an id.
       return reply_from(save_profile(required(a, 0), required(a, 1), required(a, 2), std::nullopt),
                         profile_json);
     }},
    {"read_text_file",
     {{"path"}},
     [](const Arguments& a, const VolumeHost&) {
       return reply_from(profiles::read_text_file(required(a, 0)), text_json);
     }},
}};

}  // namespace

CommandLane command_lane(std::string_view command) {
  for (const Command& row : command_table) {
    if (row.name == command) return row.lane;
  }
  return CommandLane::other;
}

bool dispatch_command(const CommandRequest& request, const ReplyChannel& reply,
                      const volume::VolumeHost& host) {
  for (const Command& command : command_table) {
    if (command.name != request.command) continue;
    auto arguments = read_arguments(command.name, request.payload, command.arguments);
    if (!arguments) {
      reply(failure_reply(arguments.failure()));
    } else {
      reply(command.run(arguments.value(), host));
    }
    return true;
  }
  return false;
}

}  // namespace veltrana
