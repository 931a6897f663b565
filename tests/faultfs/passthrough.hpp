#pragma once

#define FUSE_USE_VERSION 312
#include <fuse.h>
#include <fuse_lowlevel.h>

namespace veltrana::faultfs {

// The FUSE operations of the drive: each passes through to the backing directory after the rules had
// their say. fuse_new() must be given the daemon's Drive as its private data.
fuse_operations passthrough_operations();

}  // namespace veltrana::faultfs
