#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

// Times as the program writes them: for people, the computer's local date and time with its offset from
// UTC; for other programs and for the stored records, UTC in ISO 8601. One form each, wherever a time is
// shown or stored, so that a reader never has to guess which one a line uses.
namespace veltrana {

// "2027-01-02 14:05:09 +0100": the local time of the zone the process runs in (TZ, else the system's).
std::string local_time_text(std::chrono::sys_seconds at);

// "2027-01-02T13:05:09Z".
std::string utc_time_text(std::chrono::sys_seconds at);

// The moment of a text in utc_time_text's form; none for any other text.
std::optional<std::chrono::sys_seconds> read_utc_time(std::string_view text);

// The moment of whole seconds since the epoch written as a decimal number ("1798928758", as the drive's
// and the profile folder's modification times are given); none for any other text.
std::optional<std::chrono::sys_seconds> read_epoch_seconds(std::string_view text);

}  // namespace veltrana
