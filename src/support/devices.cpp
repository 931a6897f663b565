/*
 * Keeps a constant device table; lookup and listing work on whatever span the caller passes.
 */
#include "support/devices.hpp"

namespace veltrana {
namespace {

constexpr Device shipped[] = {
    {.id = "r7350", .label = "R-7350"},
};

}  // namespace

std::span<const Device> shipped_devices() { return shipped; }

const Device* find_device(std::span<const Device> devices, std::string_view id) {
  for (const Device& device : devices) {
    // The pointer aims into the caller's span and is valid only as long as its elements.
    if (device.id == id) return &device;
  }
  return nullptr;
}

std::string device_ids_text(std::span<const Device> devices) {
  std::string text;
  for (const Device& device : devices) {
    // An empty span gives an empty text.
    if (!text.empty()) text += ", ";
    text += device.id;
  }
  return text;
}

}  // namespace veltrana
