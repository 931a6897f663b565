#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "internal.hpp"
#include "support/file_io.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/unique_fd.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::volume {
namespace {

Failure last_error() { return fail(last_system_error_text()); }

Expected<UniqueFd> open_retrying(const std::filesystem::path& path, int flags, mode_t mode = 0) {
  for (;;) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0) return UniqueFd(fd);
    if (errno != EINTR) return last_error();
  }
}

// New files get 0666 less the process's file-creation mask.
Expected<UniqueFd> create_or_truncate(const std::filesystem::path& path) {
  return open_retrying(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
}

// Some file systems report a failed write-back only at close, so its result counts. EINTR is not a
// failure: the descriptor is closed either way and must not be closed again.
Status close_checked(UniqueFd& fd) {
  if (fd.close() != 0 && errno != EINTR) return last_error();
  return done;
}

// Writes the text to a new or truncated file. The descriptor is closed on every path.
Status write_file(const std::filesystem::path& path, std::string_view text, bool flush) {
  auto fd = create_or_truncate(path);
  if (!fd) return fd.failure();
  if (auto written = write_all(fd->get(), text); !written) return written;
  if (flush) {
    if (auto flushed = detail::full_flush(fd->get()); !flushed) return flushed;
  }
  return close_checked(fd.value());
}

Status flush_existing_file(const std::filesystem::path& path) {
  auto fd = open_retrying(path, O_RDONLY);
  if (!fd) return fd.failure();
  if (auto flushed = detail::full_flush(fd->get()); !flushed) return flushed;
  return close_checked(fd.value());
}

// A rename changes only the directory; until the directory itself reaches the medium, unplugging the
// drive right after a write (the very next step the user is told) can leave no CONFIG.TXT at all. The
// write has already succeeded, so a failure here changes nothing for the caller.
void flush_directory_best_effort(const std::filesystem::path& directory) {
  auto fd = open_retrying(directory, O_RDONLY | O_DIRECTORY);
  if (!fd) return;
  if (detail::full_flush(fd->get())) return;
  while (::fsync(fd->get()) != 0 && errno == EINTR) {
  }
}

}  // namespace

Status write_config_to_device(std::string_view device_id, std::string_view text, const VolumeHost& host) {
  const auto label = detail::label_for_device(device_id);
  if (!label) return detail::unsupported_device(device_id);
  if (contains_nul(text)) {
    return fail("The configuration text contains a NUL character, which CONFIG.TXT cannot hold.");
  }
  auto located = detail::locate_single_volume(device_id, host);
  if (!located) return located.failure();
  if (!located.value()) {
    const std::string l(*label);
    return fail(l + " not found. Plug in the device and wait until a drive named " + l + " appears.");
  }
  const std::filesystem::path& root = *located.value();
  const std::filesystem::path target = root / "CONFIG.TXT";
  const std::filesystem::path temp = root / "CONFIG.TXT.tmp";

  if (auto written = write_file(temp, text, /*flush=*/true); !written) return written;
  if (::rename(temp.c_str(), target.c_str()) == 0) {
    flush_directory_best_effort(root);
    return done;
  }

  // The rename was refused (the error is dropped): write the target in place instead.
  if (auto written = write_file(target, text, /*flush=*/false); !written) return written;
  if (auto flushed = flush_existing_file(target); !flushed) return flushed;
  ::unlink(temp.c_str());
  flush_directory_best_effort(root);
  return done;
}

Status write_config_to_device(std::string_view device_id, std::string_view text) {
  return write_config_to_device(device_id, text, this_host());
}

}  // namespace veltrana::volume
