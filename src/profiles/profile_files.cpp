#include "profiles/profile_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <string_view>
#include <variant>

#include "support/file_io.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana::profiles::detail {
namespace {

constexpr mode_t default_file_mode = 0666;  // narrowed by the umask, as for any new file

Failure too_large(std::string_view path, std::uint64_t size) {
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // TRANSLATORS: {name} is the file's name; {size} its size, such as "1.5 MiB".
  return fail(_("{name} is too large to be a configuration file ({size}).",
                {{"name", utf8_lossy(name)}, {"size", size_text(size)}}));
}

}  // namespace

std::string size_text(std::uint64_t bytes) {
  if (bytes < 1024) return P_("{count} byte", "{count} bytes", static_cast<unsigned long>(bytes));
  constexpr std::array<std::string_view, 6> units = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // A long double holds every 64-bit count exactly, so only the final rounding is inexact.
  long double value = static_cast<long double>(bytes) / 1024;
  std::size_t unit = 0;
  // In tenths, rounded as shown; a value that rounds to 1024.0 is shown in the next unit instead.
  long long tenths = std::llround(value * 10);
  while (tenths >= 10240 && unit + 1 < units.size()) {
    value /= 1024;
    ++unit;
    tenths = std::llround(value * 10);
  }
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + std::string(units[unit]);
}

Expected<std::string> read_file(int folder, const std::string& name, Links links, std::size_t bound) {
  // O_NONBLOCK keeps a FIFO from holding the caller; fstat then refuses it, and a device, which would
  // never end.
  const int follow = links == Links::follow ? 0 : O_NOFOLLOW;
  const UniqueFd fd(::openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | follow));
  if (!fd) {
    if (errno == ELOOP && links == Links::refuse) {
      return fail(
          _("{name} is a symbolic link; the profile folder holds plain files only.", {{"name", name}}));
    }
    return fail(last_system_error_text());
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(last_system_error_text());
  if (S_ISDIR(status.st_mode)) return fail(system_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail(_("{name} is not a plain file.", {{"name", name}}));
  const auto size = static_cast<std::uint64_t>(status.st_size);
  if (size > bound) return too_large(name, size);

  auto bytes = read_up_to(fd.get(), bound + 1, static_cast<std::size_t>(size));
  if (bytes && bytes->size() > bound) {
    struct stat now {};
    const bool known = ::fstat(fd.get(), &now) == 0;
    return too_large(name, std::max<std::uint64_t>(bytes->size(), known ? now.st_size : 0));
  }
  return bytes;
}

Expected<bool> claim_file(int folder, const std::string& name) {
  UniqueFd fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       default_file_mode));
  if (fd) return true;
  if (errno == EEXIST) return false;
  return fail(last_system_error_text());
}

}  // namespace veltrana::profiles::detail
