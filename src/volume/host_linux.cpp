// Linux: where udisks2 mounts removable drives, the desktop's programs, and fsync as the full flush.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "internal.hpp"
#include "support/system_error_text.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

// The user's name from the password database; the environment could name anyone.
std::optional<std::string> user_name() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->pw_name == nullptr) return std::nullopt;
  std::string name = found->pw_name;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return std::nullopt;
  return name;
}

}  // namespace

VolumeHost this_host() {
  VolumeHost host;
  if (const auto user = user_name()) {
    host.mount_roots.push_back(std::filesystem::path("/run/media") / *user);
    host.mount_roots.push_back(std::filesystem::path("/media") / *user);
  }
  host.mount_roots.emplace_back("/media");
  host.programs = linux_programs();
  return host;
}

namespace detail {

Status full_flush(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return fail(last_system_error_text());
  }
  return done;
}

}  // namespace detail
}  // namespace veltrana::volume
