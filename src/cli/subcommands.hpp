#pragma once

// The subcommands that reach the loggers and the stores, each given the arguments after its name.

#include <cstddef>
#include <span>
#include <string_view>

#include "profiles/profile_store.hpp"
#include "session.hpp"

namespace veltrana::cli::detail {

int run_write(std::span<const std::string_view> arguments, Session& session);
int run_status(std::span<const std::string_view> arguments, Session& session);
int run_mount(std::span<const std::string_view> arguments, Session& session);
int run_eject(std::span<const std::string_view> arguments, Session& session);
int run_profiles(std::span<const std::string_view> arguments, Session& session);
int run_history(std::span<const std::string_view> arguments, Session& session);

// Tells on stderr how many lines of the history could not be read and were skipped, when any were.
void tell_skipped_receipts(std::size_t skipped);

// A stored profile named by its id or, when only one has it, its display name.
Expected<profiles::ProfileInfo> find_profile(std::string_view name);

}  // namespace veltrana::cli::detail
