// This computer's host on Linux: where udisks2 mounts the user's removable drives.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "volume/host_linux.hpp"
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

VolumeHost this_host(DiskServiceTries tries) {
  std::vector<std::filesystem::path> roots;
  if (const auto user = user_name()) {
    roots.push_back(std::filesystem::path("/run/media") / *user);
    roots.push_back(std::filesystem::path("/media") / *user);
  }
  roots.emplace_back("/media");
  return linux_host(std::move(roots), tries);
}

}  // namespace veltrana::volume
