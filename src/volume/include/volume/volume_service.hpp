#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace veltrana::volume {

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

// How a host finds, writes, ejects and reveals drives; only the module (and its tests) look inside.
struct Host;

// The computer the drive commands run against. Callers look it up once and pass it on; copies share one
// host, which never changes once made.
class VolumeHost {
 public:
  // Not explicit: a host's values stand for the host wherever one is asked for.
  VolumeHost(Host host);
  const Host& shape() const { return *host_; }

 private:
  std::shared_ptr<const Host> host_;
};

// This computer's host: the one the shipped commands use.
VolumeHost this_host();

// The commands, against the given host.
Expected<VolumeInfo> find_device_volume(std::string_view device_id, const VolumeHost& host);
Status write_config_to_device(std::string_view device_id, std::string_view text, const VolumeHost& host);
Status eject_device_volume(std::string_view device_id, const VolumeHost& host);
Status reveal_path(std::string_view path, const VolumeHost& host);

}  // namespace veltrana::volume
