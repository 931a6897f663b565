#include "support/time_text.hpp"

#include <charconv>
#include <cstdint>
#include <ctime>
#include <system_error>

namespace veltrana {
namespace {

std::string formatted(const std::tm& parts, const char* format) {
  char text[64] = {};
  const std::size_t size = std::strftime(text, sizeof text, format, &parts);
  return std::string(text, size);
}

}  // namespace

std::string local_time_text(std::chrono::sys_seconds at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  // localtime_r need not read TZ again; tzset makes it follow the environment the process has now.
  ::tzset();
  if (::localtime_r(&seconds, &parts) == nullptr) return utc_time_text(at);
  return formatted(parts, "%Y-%m-%d %H:%M:%S %z");
}

std::string utc_time_text(std::chrono::sys_seconds at) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(at);
  std::tm parts{};
  if (::gmtime_r(&seconds, &parts) == nullptr) return std::to_string(seconds);
  return formatted(parts, "%Y-%m-%dT%H:%M:%SZ");
}

std::optional<std::chrono::sys_seconds> read_utc_time(std::string_view text) {
  // strptime reads a NUL-terminated text and stops where its format does; the rest must be nothing.
  const std::string terminated(text);
  std::tm parts{};
  const char* end = ::strptime(terminated.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (end == nullptr || *end != '\0') return std::nullopt;
  // The text written again from what was read must be the text: this refuses a day that does not exist
  // ("2027-02-30", which timegm moves on to March) and timegm's failure alike.
  const auto at = std::chrono::sys_seconds{std::chrono::seconds{::timegm(&parts)}};
  if (utc_time_text(at) != terminated) return std::nullopt;
  return at;
}

std::optional<std::chrono::sys_seconds> read_epoch_seconds(std::string_view text) {
  std::int64_t seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return std::chrono::sys_seconds{std::chrono::seconds{seconds}};
}

}  // namespace veltrana
