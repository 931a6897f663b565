// This computer's host on macOS: every volume is mounted under /Volumes.
#include "volume/host_macos.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {

VolumeHost this_host(DiskServiceTries) { return macos_host({"/Volumes"}); }

}  // namespace veltrana::volume
