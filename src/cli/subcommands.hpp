#pragma once

// The subcommands that reach the loggers and the stores, each given the arguments after its name.

#include <span>
#include <string_view>

#include "session.hpp"

namespace veltrana::cli::detail {

int run_write(std::span<const std::string_view> arguments, Session& session);
int run_status(std::span<const std::string_view> arguments, Session& session);
int run_mount(std::span<const std::string_view> arguments, Session& session);
int run_eject(std::span<const std::string_view> arguments, Session& session);

}  // namespace veltrana::cli::detail
