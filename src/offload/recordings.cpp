// The recordings of one logger for the window's look at its tracks: the copy's own choice of files, and
// a file read a part at a time so that a long recording never holds the window.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "offload/offload.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/translate.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::offload {
namespace {

Expected<UniqueFd> open_below(int folder, const std::string& name, int flags) {
  const int fd =
      retry_on_eintr([&] { return ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW); });
  if (fd < 0) return fail(system_error_text(errno));
  return UniqueFd(fd);
}

// The sentences of a file that cannot be opened where it is looked for, marked with N_(): `not_opened`
// names the file's `{path}` and the system's `{error}`, `not_plain` the `{path}`.
struct Refusals {
  const char* not_opened;
  const char* not_plain;
};

// TRANSLATORS: {path} is a recording, relative to the logger's drive or its copy's folder; {error} is
// the system's reason, such as "Permission denied (os error 13)".
constexpr Refusals on_the_logger{N_("{path} could not be opened on the logger: {error}"),
                                 N_("{path} is not a plain file on the logger, so it was not read.")};
constexpr Refusals in_the_copy{N_("{path} could not be opened in the copy: {error}"),
                               N_("{path} is not a plain file in the copy, so it was not read.")};

// TRANSLATORS: {path} is a recording, relative to the logger's drive or its copy's folder; {error} is
// the system's reason.
constexpr const char* could_not_be_read = N_("{path} could not be read: {error}");
// TRANSLATORS: {path} is the folder of one logger's copy; {error} is the system's reason.
constexpr const char* copy_folder_not_opened = N_("The copy's folder {path} could not be opened: {error}");

// The file at `path` below the folder `root`, opened one folder at a time so that no link is followed
// anywhere on the way, and only when it is a plain file that `inside` takes (on the drive itself, on the
// copy's file system). A FIFO is opened without waiting for a writer and then refused.
template <class Inside>
Expected<UniqueFd> open_below_root(int root, const std::string& path, const Refusals& refusals,
                                   const Inside& inside) {
  const std::string shown = utf8_lossy(path);
  const auto refused = [&](const std::string& why) -> Failure {
    return fail(_(refusals.not_opened, {{"path", shown}, {"error", why}}));
  };
  auto folder = open_below(root, ".", O_RDONLY | O_DIRECTORY);
  if (!folder) return refused(folder.error());
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string part =
        path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const bool last = slash == std::string::npos;
    auto next = open_below(folder->get(), part, last ? O_RDONLY | O_NONBLOCK : O_RDONLY | O_DIRECTORY);
    if (!next) return refused(next.error());
    struct stat status {};
    if (::fstat(next->get(), &status) != 0) return refused(system_error_text(errno));
    if (!inside(next->get(), status) || (last && !S_ISREG(status.st_mode))) {
      return fail(_(refusals.not_plain, {{"path", shown}}));
    }
    if (last) return next;
    folder = std::move(next);
    start = slash + 1;
  }
}

Expected<UniqueFd> open_recording(const volume::DriveRoot& drive, const std::string& path) {
  return open_below_root(drive.fd(), path, on_the_logger,
                         [&](int fd, const struct stat& status) { return drive.holds(fd, status); });
}

// How many bytes at the end of `bytes` begin a UTF-8 character that the part does not hold whole.
std::size_t cut_character(std::string_view bytes) {
  const std::size_t back = std::min<std::size_t>(bytes.size(), 3);
  for (std::size_t count = 1; count <= back; ++count) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - count]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t wanted = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return wanted > count ? count : 0;
  }
  return 0;
}

// `length` bytes (at most recording_part_bound) of the opened file from `offset`, ending on a whole
// character.
Expected<RecordingPart> read_part(int fd, std::string_view file, std::uint64_t offset, std::uint64_t length) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    return fail(_(could_not_be_read, {{"path", utf8_lossy(file)}, {"error", system_error_text(errno)}}));
  }
  RecordingPart part;
  part.size = static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0));
  if (offset > part.size) {
    return fail(P_("{path} holds {count} byte, fewer than the part asked for.",
                   "{path} holds {count} bytes, fewer than the part asked for.", part.size,
                   {{"path", utf8_lossy(file)}}));
  }
  std::string bytes(static_cast<std::size_t>(std::min({length, recording_part_bound, part.size - offset})),
                    '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t read = retry_on_eintr([&] {
      return ::pread(fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(offset + got));
    });
    if (read < 0)
      return fail(_(could_not_be_read, {{"path", utf8_lossy(file)}, {"error", system_error_text(errno)}}));
    if (read == 0) break;  // shorter now than it was a moment ago
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  // A character the bound cut goes whole into the next part, unless the part would then be empty.
  if (offset + got < part.size) {
    const std::size_t cut = cut_character(bytes);
    if (cut < bytes.size()) bytes.resize(bytes.size() - cut);
  }
  part.next = offset + bytes.size();
  part.text = utf8_lossy(bytes);
  return part;
}

}  // namespace

Expected<Recordings> list_recordings(std::string_view device_id, std::string_view mount_point,
                                     const volume::VolumeHost& host) {
  auto drive = volume::open_drive_root(device_id, mount_point, host);
  if (!drive) return drive.failure();
  Recordings found = recordings_of(drive.value());
  // A name that is not UTF-8 cannot cross to the page and come back the same; it is told, not listed.
  // Stable, so the listing keeps its order; the iterator form, since clang 14, which builds the fuzz
  // targets, cannot compile libstdc++ 12's ranges::partition.
  const auto kept_end =
      std::stable_partition(found.files.begin(), found.files.end(),
                            [](const Recording& recording) { return is_valid_utf8(recording.path); });
  for (auto it = kept_end; it != found.files.end(); ++it) {
    found.unreadable.push_back({utf8_lossy(it->path), it->size, it->modified, "", Outcome::failed,
                                _("{path} has a name that is not UTF-8, so the window cannot show it; "
                                  "rename it on the logger to see its tracks.",
                                  {{"path", utf8_lossy(it->path)}})});
  }
  found.files.erase(kept_end, found.files.end());
  return found;
}

Expected<RecordingPart> read_recording(std::string_view device_id, std::string_view mount_point,
                                       std::string_view file, std::uint64_t offset, std::uint64_t length,
                                       const volume::VolumeHost& host) {
  auto drive = volume::open_drive_root(device_id, mount_point, host);
  if (!drive) return drive.failure();
  // Only what the listing offers is read: never CONFIG.TXT or the file systems' own folders, and never
  // a path that climbs out of the drive.
  const Recordings recordings = recordings_of(drive.value());
  const bool listed = std::ranges::any_of(recordings.files,
                                          [&](const Recording& recording) { return recording.path == file; });
  if (!listed) return fail(_("{path} is not one of the logger's recordings.", {{"path", utf8_lossy(file)}}));
  auto opened = open_recording(drive.value(), std::string(file));
  if (!opened) return opened.failure();
  return read_part(opened->get(), file, offset, length);
}

Recordings copied_recordings(const LoggerReport& report) {
  Recordings copied;
  for (const FileResult& file : report.files) {
    if (file.verified()) copied.files.push_back({file.path, file.size, file.modified});
  }
  return copied;
}

Expected<RecordingPart> read_copied_recording(const LoggerReport& report, std::string_view file,
                                              std::uint64_t offset, std::uint64_t length) {
  // Only a file the copy verified, and only below the folder it wrote: the report names both, the page
  // names neither.
  const bool copied = std::ranges::any_of(
      report.files, [&](const FileResult& entry) { return entry.verified() && entry.path == file; });
  if (!copied) return fail(_("{path} is not one of the copy's recordings.", {{"path", utf8_lossy(file)}}));
  auto folder = open_below(AT_FDCWD, report.folder.string(), O_RDONLY | O_DIRECTORY);
  if (!folder) {
    return fail(
        _(copy_folder_not_opened, {{"path", utf8_lossy(report.folder.string())}, {"error", folder.error()}}));
  }
  struct stat base {};
  if (::fstat(folder->get(), &base) != 0) {
    return fail(_(copy_folder_not_opened,
                  {{"path", utf8_lossy(report.folder.string())}, {"error", system_error_text(errno)}}));
  }
  auto opened = open_below_root(folder->get(), std::string(file), in_the_copy,
                                [&](int, const struct stat& status) { return status.st_dev == base.st_dev; });
  if (!opened) return opened.failure();
  return read_part(opened->get(), file, offset, length);
}

}  // namespace veltrana::offload
