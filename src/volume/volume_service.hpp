#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana::volume {

// The error of every device command: one sentence for the user.
using VolumeError = Failure;

// What the search for the logger's drive found.
struct VolumeInfo {
  bool present = false;
  std::optional<std::string> path;
  std::optional<std::string> label;
  std::uint32_t match_count = 0;
  bool ambiguous = false;
};

// {"present","path","label","matchCount","ambiguous"}, in that order.
nlohmann::ordered_json to_json(const VolumeInfo& info);

// The commands, with this host's mount roots and programs.
Expected<VolumeInfo> find_device_volume(std::string_view device_id);
Status write_config_to_device(std::string_view device_id, std::string_view text);
Status eject_device_volume(std::string_view device_id);
Status reveal_path(std::string_view path);

}  // namespace veltrana::volume
