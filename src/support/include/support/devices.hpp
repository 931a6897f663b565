#pragma once

// The logger models this program knows: each one's id (the key of its profiles, receipts and tags, and
// the page's device module) and the volume label its drive mounts under. The one place a model is named
// on the native side; the drive search, the page's module list, the drive watch and the command line
// read it from here.

#include <span>
#include <string>
#include <string_view>

namespace veltrana {

struct Device {
  std::string_view id;
  std::string_view label;
};

// The models the shipped program knows, in the order the page lists them.
std::span<const Device> shipped_devices();

// The device of `devices` with exactly this id; none for any other text.
const Device* find_device(std::span<const Device> devices, std::string_view id);

// The ids of `devices` for a sentence: "r7350", or "r7350, r9000" for several.
std::string device_ids_text(std::span<const Device> devices);

}  // namespace veltrana
