#pragma once

// The subcommands that reach the loggers and the stores, each given the arguments after its name.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "logger_tags/logger_tags.hpp"
#include "profiles/profile_store.hpp"
#include "session.hpp"

namespace veltrana::cli::detail {

int run_write(std::span<const std::string_view> arguments, Session& session);
int run_status(std::span<const std::string_view> arguments, Session& session);
int run_mount(std::span<const std::string_view> arguments, Session& session);
int run_eject(std::span<const std::string_view> arguments, Session& session);
int run_profiles(std::span<const std::string_view> arguments, Session& session);
int run_history(std::span<const std::string_view> arguments, Session& session);
int run_tag(std::span<const std::string_view> arguments, Session& session);
int run_tags(std::span<const std::string_view> arguments, Session& session);
int run_tracks(std::span<const std::string_view> arguments, Session& session);

int run_offload(std::span<const std::string_view> arguments, Session& session);

// The logger mounted at `mount_point` (as the user may type it: "../R-7350/"), as the host lists it now.
Expected<volume::DriveRecord> logger_at(const Device& device, std::string_view mount_point,
                                        const volume::VolumeHost& host);

// The tag the user gave the logger of `record`, among `tags`; none where it has none.
std::optional<std::string> tag_of(const std::vector<logger_tags::LoggerTag>& tags,
                                  const volume::DriveRecord& record);

// Tells on stderr how many lines of the history could not be read and were skipped, when any were.
void tell_skipped_receipts(std::size_t skipped);

// The profile the user means, the built-in Default among them (id "default", built_in set): by its
// display name as the window tells names apart (the model's rule; ids play no part), or by its id
// through the command's own option, `id_option`, which the sentence for an ambiguous name offers.
struct ProfileChoice {
  std::string_view text;
  bool is_id = false;
};
Expected<profiles::ProfileInfo> chosen_profile(std::string_view device_id, ProfileChoice choice,
                                               const Model& model, std::string_view id_option);
// What the profile holds: its stored text, or the built-in Default's as the window writes it.
Expected<std::string> profile_text(std::string_view device_id, const profiles::ProfileInfo& info,
                                   const Model& model);

}  // namespace veltrana::cli::detail
