#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "page/asset_table.hpp"
#include "support/devices.hpp"

namespace veltrana::cli {

// The arguments after the program's name. None means the window; anything else is the command line,
// which never starts GTK, so it runs without a display or a session bus. Returns the exit status: 0 when
// all went well, 1 when `check` found an invalid file, 2 for bad usage, files it could not read or write
// and output it could not write (the last line on stderr then says so). `model_bundle` holds model.js, the
// page's model alone (ui/src/cli/modelEntry.ts). `devices`: the logger models `--device ID` chooses from
// (before the subcommand; needed only where there are several).
std::optional<int> run_command_line(std::span<const std::string_view> arguments,
                                    const AssetTable& model_bundle,
                                    std::span<const Device> devices = shipped_devices());

}  // namespace veltrana::cli
