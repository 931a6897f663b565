#include "offload/offload.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "support/app_folders.hpp"
#include "support/ascii.hpp"
#include "support/file_io.hpp"
#include "support/sha256.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/time_text.hpp"
#include "support/translate.hpp"

namespace veltrana::offload {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t block_size = 1 << 20;
constexpr std::string_view part_suffix = ".part";
constexpr const char* copy_cancelled = N_("The copy was cancelled; the files copied before stand verified.");

// What the logger reads and what the file systems keep for themselves, at the drive's root: never
// recordings. INFO.TXT is the logger's report and is copied.
constexpr std::array<std::string_view, 7> left_on_drive = {
    "CONFIG.TXT",      "CONFIG.TXT.tmp", "System Volume Information", ".Trashes", ".fseventsd",
    ".Spotlight-V100", "lost+found"};
// Files copied but never cleared: the logger's own.
constexpr std::array<std::string_view, 2> never_cleared = {"CONFIG.TXT", "INFO.TXT"};

template <std::size_t N>
bool named_in(const std::array<std::string_view, N>& names, std::string_view name) {
  // FAT and exFAT drives fold case, so "config.txt" is the logger's CONFIG.TXT.
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view known) { return equal_ignoring_ascii_case(known, name); });
}

std::string shown(std::string_view path) { return utf8_lossy(path); }

// `sentence` is marked with N_() and names the file's `{path}` and the system's `{error}`.
Failure file_failure(const char* sentence, std::string_view path, int error) {
  return fail(_(sentence, {{"path", shown(path)}, {"error", system_error_text(error)}}));
}

// TRANSLATORS: {path} is a file or folder on the logger, relative to its drive's root; {error} is the
// system's reason, such as "Permission denied (os error 13)".
constexpr const char* could_not_be_read = N_("{path} could not be read: {error}");
constexpr const char* could_not_be_removed = N_("{path} could not be removed from the logger: {error}");
// TRANSLATORS: {path} is a file on the logger, relative to its drive's root; {error} is the system's or
// the destination's reason.
constexpr const char* destination_could_not_take = N_("The destination could not take {path}: {error}");
constexpr const char* destination_refused = N_("The destination refused {path}: {error}");
constexpr const char* copy_history_not_a_folder =
    N_("The copy history folder {path} is not a folder. Move that file away, then try again.");

// One sentence of a file on the logger and a reason given as text.
std::string about_file(const char* sentence, std::string_view path, std::string_view error) {
  return _(sentence, {{"path", shown(path)}, {"error", error}});
}

// A failed system call's sentence with its errno, for the callers that tell some errors apart.
struct SystemFailure {
  std::string message;
  int error = 0;
};

SystemFailure system_failure(int error) { return SystemFailure{system_error_text(error), error}; }

Expected<UniqueFd, SystemFailure> open_at(int folder, const std::string& name, int flags, mode_t mode = 0) {
  const int fd = retry_on_eintr([&] { return ::openat(folder, name.c_str(), flags | O_CLOEXEC, mode); });
  if (fd < 0) return system_failure(errno);
  return UniqueFd(fd);
}

// A name the destination refuses to make: FAT, exFAT and NTFS disks answer EINVAL for these characters,
// which the logger's own file system takes, and "Invalid argument" would leave the user guessing.
std::string refused_name(std::string_view path) {
  // TRANSLATORS: {path} is a file on the logger, relative to its drive's root; the characters listed are
  // those the disks named refuse, and stay as they are.
  return _(
      "{path} has a name the destination's disk refuses (FAT, exFAT and NTFS disks take no \\ : * ? \" < > "
      "| or control characters); rename it on the logger, then copy again.",
      {{"path", shown(path)}});
}

using Found = Recording;

// Every plain file below `folder` on the drive, depth first in name order, without following a link,
// opening a FIFO or crossing into another file system; a folder that cannot be read is one failed entry.
void walk(const volume::DriveRoot& drive, int folder, const std::string& prefix, std::vector<Found>& found,
          std::vector<FileResult>& refused) {
  const int listing_fd = ::dup(folder);
  if (listing_fd < 0) {
    refused.push_back(
        {prefix, 0, 0, "", Outcome::failed, file_failure(could_not_be_read, prefix, errno).message});
    return;
  }
  DIR* listing = ::fdopendir(listing_fd);
  if (listing == nullptr) {
    const int error = errno;
    ::close(listing_fd);
    refused.push_back(
        {prefix, 0, 0, "", Outcome::failed, file_failure(could_not_be_read, prefix, error).message});
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (prefix.empty() && named_in(left_on_drive, name)) continue;
    names.emplace_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = prefix.empty() ? name : prefix + "/" + name;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      refused.push_back(
          {path, 0, 0, "", Outcome::failed, file_failure(could_not_be_read, path, errno).message});
      continue;
    }
    if (S_ISREG(status.st_mode)) {
      found.push_back(
          {path, static_cast<std::uint64_t>(std::max<off_t>(status.st_size, 0)), status.st_mtim.tv_sec});
    } else if (S_ISDIR(status.st_mode)) {
      auto sub = open_at(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
      if (!sub) {
        refused.push_back(
            {path, 0, 0, "", Outcome::failed, about_file(could_not_be_read, path, sub.error())});
        continue;
      }
      struct stat opened {};
      if (::fstat(sub->get(), &opened) != 0 || !drive.holds(sub->get(), opened)) continue;  // another mount
      walk(drive, sub->get(), path, found, refused);
    }
    // Links, FIFOs, sockets and devices are no recordings and are never opened.
  }
}

}  // namespace

Recordings recordings_of(const volume::DriveRoot& drive) {
  Recordings recordings;
  walk(drive, drive.fd(), "", recordings.files, recordings.unreadable);
  return recordings;
}

namespace {

// Both hashes of one pass over a file: xxHash to compare the two sides, SHA-256 for the manifest.
struct Digest {
  XXH128_hash_t fast{};
  std::string sha256;
  std::uint64_t bytes = 0;
};

bool same(const XXH128_hash_t& a, const XXH128_hash_t& b) { return XXH128_isEqual(a, b) != 0; }

struct HashState {
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state{XXH3_createState(), &XXH3_freeState};
  HashState() { XXH3_128bits_reset(state.get()); }
  void update(const char* data, std::size_t size) { XXH3_128bits_update(state.get(), data, size); }
  XXH128_hash_t digest() const { return XXH3_128bits_digest(state.get()); }
};

enum class Stop { none, cancelled };

// Reads the descriptor from its start to its end, hashing, and writes each block to `copy` when given.
// Answers the failing side's error: `read_error` for the read, else the write's.
struct PassError {
  bool reading = true;
  int error = 0;
  bool cancelled = false;
};

Expected<Digest, PassError> pass(int fd, int copy, bool with_sha, std::vector<char>& buffer,
                                 const CancelToken& cancel, const std::function<void(std::size_t)>& copied) {
  HashState fast;
  std::optional<Sha256> sha;
  if (with_sha) sha.emplace();
  Digest digest;
  off_t offset = 0;
  for (;;) {
    if (cancel.cancelled()) return PassError{true, 0, true};
    const ssize_t got = retry_on_eintr([&] { return ::pread(fd, buffer.data(), buffer.size(), offset); });
    if (got < 0) return PassError{true, errno, false};
    if (got == 0) break;
    const std::string_view block(buffer.data(), static_cast<std::size_t>(got));
    fast.update(block.data(), block.size());
    if (sha) sha->update(block);
    if (copy >= 0) {
      if (auto written = write_all(copy, block); !written) {
        return PassError{false, errno != 0 ? errno : ENOSPC, false};
      }
    }
    offset += got;
    digest.bytes += static_cast<std::uint64_t>(got);
    if (copied) copied(static_cast<std::size_t>(got));
  }
  digest.fast = fast.digest();
  if (sha) digest.sha256 = sha->hex();
  return digest;
}

// Drops the cached pages of a file, so that its next read comes from the medium, not from memory.
void forget_cached(int fd) { ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

bool unchanged(const struct stat& before, const struct stat& after) {
  return before.st_size == after.st_size && before.st_mtim.tv_sec == after.st_mtim.tv_sec &&
         before.st_mtim.tv_nsec == after.st_mtim.tv_nsec;
}

// The destination folder of a file's parent, made one level at a time below the logger's folder.
Expected<UniqueFd, SystemFailure> destination_folder(int base, const std::string& relative_parent) {
  auto current = open_at(base, ".", O_RDONLY | O_DIRECTORY);
  if (!current) return current;
  std::size_t start = 0;
  while (start < relative_parent.size()) {
    const std::size_t end = std::min(relative_parent.find('/', start), relative_parent.size());
    const std::string part = relative_parent.substr(start, end - start);
    if (::mkdirat(current->get(), part.c_str(), 0777) != 0 && errno != EEXIST) return system_failure(errno);
    auto next = open_at(current->get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!next) return next;
    current = std::move(next);
    start = end + 1;
  }
  return current;
}

class LoggerCopy {
 public:
  LoggerCopy(const volume::DriveRoot& drive, int folder, LoggerReport& report, std::size_t index,
             const ProgressCallback& progress, const CancelToken& cancel)
      : drive_(drive), folder_(folder), report_(report), cancel_(cancel), progress_(progress) {
    state_.logger = index;
  }

  void run(const std::vector<Found>& found) {
    state_.files_total = found.size() + report_.files.size();
    for (const auto& file : found) state_.bytes_total += file.size;
    state_.files_done = report_.files.size();
    started_ = Clock::now();
    tell();
    for (const auto& file : found) {
      if (cancel_.cancelled()) {
        report_.failure = _(copy_cancelled);
        return;
      }
      FileResult result = copy_file(file);
      if (!result.verified() && cancel_.cancelled()) {
        // Cut short by the cancel, not failed: its .part is gone and it is not counted.
        report_.failure = _(copy_cancelled);
        return;
      }
      if (!result.verified() && !drive_.still_there()) {
        // TRANSLATORS: {mount_point} is the folder where the logger's drive was mounted.
        report_.failure =
            _("The logger at {mount_point} went away during the copy; copy again once it is back.",
              {{"mount_point", shown(report_.source.mount_point)}});
        return;
      }
      report_.files.push_back(std::move(result));
      ++state_.files_done;
      tell();
    }
  }

 private:
  void tell() {
    if (!progress_) return;
    const auto elapsed = std::chrono::duration<double>(Clock::now() - started_).count();
    state_.time_left.reset();
    if (moved_ > 0 && elapsed > 0) {
      const double rate = static_cast<double>(moved_) / elapsed;
      const double left =
          static_cast<double>(state_.bytes_total - std::min(state_.bytes_total, state_.bytes_done));
      state_.time_left = std::chrono::seconds(static_cast<long long>(left / rate + 0.5));
    }
    progress_(state_);
  }

  FileResult copy_file(const Found& file) {
    FileResult result{file.path, file.size, 0, "", Outcome::failed, ""};
    const std::uint64_t bytes_before = state_.bytes_done;
    auto failed = [&](std::string sentence) {
      state_.bytes_done = bytes_before + file.size;
      result.failure = std::move(sentence);
      return result;
    };
    if (!is_valid_utf8(file.path)) {
      return failed(
          _("{path} has a name that is not UTF-8, which the copy's folder and its manifest cannot "
            "keep; rename it on the logger, then copy again.",
            {{"path", shown(file.path)}}));
    }
    auto source = open_at(drive_.fd(), file.path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
    if (!source)
      return failed(
          about_file(N_("{path} could not be opened on the logger: {error}"), file.path, source.error()));
    struct stat before {};
    if (::fstat(source->get(), &before) != 0)
      return failed(file_failure(could_not_be_read, file.path, errno).message);
    if (!S_ISREG(before.st_mode) || !drive_.holds(source->get(), before)) {
      return failed(
          _("{path} is not a plain file on the logger, so it was not copied.", {{"path", shown(file.path)}}));
    }
    result.size = static_cast<std::uint64_t>(before.st_size);
    result.modified = before.st_mtim.tv_sec;

    const auto slash = file.path.rfind('/');
    const std::string parent = slash == std::string::npos ? "" : file.path.substr(0, slash);
    const std::string name = slash == std::string::npos ? file.path : file.path.substr(slash + 1);
    auto target_folder = destination_folder(folder_, parent);
    if (!target_folder) {
      if (target_folder.failure().error == EINVAL) return failed(refused_name(file.path));
      return failed(about_file(N_("The folder for {path} could not be made at the destination: {error}"),
                               file.path, target_folder.error()));
    }
    const int target = target_folder->get();
    const auto moved = [&](std::size_t count) {
      moved_ += count;
      state_.bytes_done += count;
      tell();
    };

    // A copy already there (a run cut short, or the same day's copy again) is kept when its bytes are the
    // logger's.
    if (auto present = open_at(target, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK); present) {
      struct stat there {};
      if (::fstat(present->get(), &there) == 0 && S_ISREG(there.st_mode) && there.st_size == before.st_size) {
        auto theirs = pass(present->get(), -1, false, buffer_, cancel_, nullptr);
        auto ours = pass(source->get(), -1, true, buffer_, cancel_, moved);
        struct stat after {};
        if (theirs && ours && same(theirs->fast, ours->fast) && ::fstat(source->get(), &after) == 0 &&
            unchanged(before, after)) {
          result.sha256 = ours->sha256;
          result.outcome = Outcome::present;
          return result;
        }
        state_.bytes_done = bytes_before;
      }
    }

    const std::string part = name + std::string(part_suffix);
    ::unlinkat(target, part.c_str(), 0);
    auto copy = open_at(target, part, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (!copy) {
      if (copy.failure().error == EINVAL) return failed(refused_name(file.path));
      return failed(about_file(destination_refused, file.path, copy.error()));
    }
    // Whatever goes wrong from here, the .part goes: only a verified copy ever has the file's own name.
    auto drop_part = [&](std::string sentence) {
      copy = SystemFailure{};
      ::unlinkat(target, part.c_str(), 0);
      return failed(std::move(sentence));
    };
    auto written = pass(source->get(), copy->get(), true, buffer_, cancel_, moved);
    if (!written) {
      const PassError& error = written.failure();
      if (error.cancelled) return drop_part("cancelled");
      return drop_part(
          error.reading
              ? file_failure(N_("{path} could not be read from the logger: {error}"), file.path, error.error)
                    .message
              : file_failure(destination_could_not_take, file.path, error.error).message);
    }
    if (auto flushed = flush_file(copy->get()); !flushed) {
      return drop_part(about_file(destination_could_not_take, file.path, flushed.error()));
    }
    // Both sides read again from their media: the copy as it was stored, the logger's file as it is now.
    forget_cached(copy->get());
    forget_cached(source->get());
    auto stored = pass(copy->get(), -1, false, buffer_, cancel_, nullptr);
    if (!stored) {
      if (stored.failure().cancelled) return drop_part("cancelled");
      return drop_part(file_failure(N_("{path} could not be read back at the destination: {error}"),
                                    file.path, stored.failure().error)
                           .message);
    }
    auto again = pass(source->get(), -1, false, buffer_, cancel_, nullptr);
    if (!again) {
      if (again.failure().cancelled) return drop_part("cancelled");
      return drop_part(file_failure(N_("{path} could not be read back from the logger: {error}"), file.path,
                                    again.failure().error)
                           .message);
    }
    struct stat after {};
    if (::fstat(source->get(), &after) != 0 || !unchanged(before, after) ||
        !same(written->fast, again->fast)) {
      return drop_part(_("{path} changed on the logger while it was copied, so it was not copied.",
                         {{"path", shown(file.path)}}));
    }
    if (!same(written->fast, stored->fast)) {
      return drop_part(
          _("The copy of {path} at the destination differs from the logger's file, so it was not kept.",
            {{"path", shown(file.path)}}));
    }
    if (auto closed = close_checked(copy.value()); !closed) {
      return drop_part(about_file(destination_could_not_take, file.path, closed.error()));
    }
    if (::renameat(target, part.c_str(), target, name.c_str()) != 0) {
      return drop_part(file_failure(destination_refused, file.path, errno).message);
    }
    if (auto synced = fsync_directory(target); !synced) {
      // The copy is whole and in place; only its folder's entry may not have reached the medium yet.
      ::unlinkat(target, name.c_str(), 0);
      return failed(about_file(destination_could_not_take, file.path, synced.error()));
    }
    result.sha256 = written->sha256;
    result.outcome = Outcome::copied;
    return result;
  }

  const volume::DriveRoot& drive_;
  int folder_;
  LoggerReport& report_;
  const CancelToken& cancel_;
  const ProgressCallback& progress_;
  Progress state_;
  std::uint64_t moved_ = 0;
  Clock::time_point started_;
  std::vector<char> buffer_ = std::vector<char>(block_size);
};

// A verified file that a clearing removes: any but the logger's own at the drive's root.
bool to_clear(const FileResult& file) {
  return file.verified() && !file.cleared &&
         !(file.path.find('/') == std::string::npos && named_in(never_cleared, file.path));
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

nlohmann::ordered_json file_json(const FileResult& file) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["path"] = file.path;
  json["size"] = file.size;
  json["modified"] = utc_time_text(std::chrono::sys_seconds(std::chrono::seconds(file.modified)));
  json["sha256"] = file.sha256;
  json["cleared"] = file.cleared;
  return json;
}

// The folders that held a cleared file, and their parents, deepest first. Each is removed only while it
// is empty (the system refuses a folder that is not), so one that held anything besides what was
// cleared (a file that is no recording, an empty folder, a link) stays, and so do its parents.
void remove_emptied_folders(const volume::DriveRoot& drive, LoggerReport& report) {
  std::set<std::string> holding;
  for (const auto& file : report.files) {
    if (!file.cleared) continue;
    for (auto slash = file.path.rfind('/'); slash != std::string::npos && slash > 0;
         slash = file.path.rfind('/', slash - 1)) {
      holding.insert(file.path.substr(0, slash));
    }
  }
  std::vector<std::string> deepest_first(holding.begin(), holding.end());
  const auto depth = [](const std::string& path) { return std::count(path.begin(), path.end(), '/'); };
  std::stable_sort(deepest_first.begin(), deepest_first.end(),
                   [&](const std::string& a, const std::string& b) { return depth(a) > depth(b); });
  for (const auto& folder : deepest_first) {
    if (std::ranges::find(report.removed_folders, folder) != report.removed_folders.end()) continue;
    if (::unlinkat(drive.fd(), folder.c_str(), AT_REMOVEDIR) == 0) {
      report.removed_folders.push_back(folder);
    } else if (errno != ENOTEMPTY && errno != EEXIST && errno != ENOENT && !report.clear_failure) {
      report.clear_failure = file_failure(could_not_be_removed, folder, errno).message;
    }
  }
}

// Removes the verified files from the logger, each only while it is still the file that was verified.
void clear_verified(const volume::DriveRoot& drive, LoggerReport& report) {
  for (auto& file : report.files) {
    if (!to_clear(file)) continue;
    struct stat status {};
    if (::fstatat(drive.fd(), file.path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) != file.size ||
        status.st_mtim.tv_sec != file.modified) {
      report.clear_failure = _("{path} changed on the logger since it was copied, so it was left there.",
                               {{"path", shown(file.path)}});
      continue;
    }
    if (::unlinkat(drive.fd(), file.path.c_str(), 0) != 0) {
      report.clear_failure = file_failure(could_not_be_removed, file.path, errno).message;
      continue;
    }
    file.cleared = true;
  }
  remove_emptied_folders(drive, report);
  if (auto synced = fsync_directory(drive.fd()); !synced && !report.clear_failure) {
    // TRANSLATORS: {error} is the system's reason, such as "Input/output error (os error 5)".
    report.clear_failure =
        _("The logger's drive could not be flushed after clearing: {error}", {{"error", synced.error()}});
  }
}

void write_manifest(int folder, LoggerReport& report) {
  auto csv_written = replace_file(folder, "manifest.csv", manifest_csv(report));
  auto jsonl_written =
      csv_written ? replace_file(folder, "manifest.jsonl", manifest_jsonl(report)) : csv_written;
  report.manifest_failure.reset();
  if (!jsonl_written)
    report.manifest_failure =
        _("The manifest could not be written: {error}", {{"error", jsonl_written.error()}});
}

void copy_one(const LoggerSource& source, std::size_t index, const Options& options,
              const volume::VolumeHost& host, const ProgressCallback& progress, const CancelToken& cancel,
              LoggerReport& report) {
  report.source = source;
  report.folder = options.destination / source.folder_name / copy_date(options.now);
  auto drive = volume::open_drive_root(options.device_id, source.mount_point, host);
  if (!drive) {
    report.failure = drive.error();
    return;
  }
  if (source.folder_name.empty() || source.folder_name == "." || source.folder_name == ".." ||
      source.folder_name.find('/') != std::string::npos || contains_nul(source.folder_name)) {
    // TRANSLATORS: {name} is the name asked for the logger's folder in the copy (its tag or its identity).
    report.failure =
        _("The logger's folder name {name} cannot name a folder.", {{"name", shown(source.folder_name)}});
    return;
  }
  auto base = open_at(AT_FDCWD, options.destination.string(), O_RDONLY | O_DIRECTORY);
  if (!base) {
    // TRANSLATORS: {path} is the folder the recordings are copied to; {error} the system's reason.
    report.failure = _("The destination {path} could not be opened: {error}",
                       {{"path", shown(options.destination.string())}, {"error", base.error()}});
    return;
  }
  auto folder = destination_folder(base->get(), source.folder_name + "/" + copy_date(options.now));
  if (!folder) {
    report.failure = _("The folder {path} could not be made: {error}",
                       {{"path", shown(report.folder.string())}, {"error", folder.error()}});
    return;
  }
  Recordings found = recordings_of(drive.value());
  report.files = std::move(found.unreadable);
  LoggerCopy(drive.value(), folder->get(), report, index, progress, cancel).run(found.files);

  if (options.clear_after_verify && report.complete()) clear_verified(drive.value(), report);
  write_manifest(folder->get(), report);
}

Status append_report(std::string_view device_id, const std::string& line) {
  auto folder = open_device_store_folder(device_id, "offloads", copy_history_not_a_folder);
  if (!folder) return folder.failure();
  const std::string name = std::string(device_id) + ".jsonl";
  auto lock = open_at(folder->fd.get(), name + ".lock", O_RDWR | O_CREAT, 0666);
  // TRANSLATORS: {error} is the system's reason, such as "Permission denied (os error 13)".
  if (!lock) return fail(_("The copy history could not be locked: {error}", {{"error", lock.error()}}));
  if (retry_on_eintr([&] { return ::flock(lock->get(), LOCK_EX); }) != 0) {
    return fail(_("The copy history could not be locked: {error}", {{"error", last_system_error_text()}}));
  }
  auto file = open_at(folder->fd.get(), name, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0666);
  if (!file) return fail(_("The copy history could not be opened: {error}", {{"error", file.error()}}));
  if (auto written = write_all(file->get(), line + "\n"); !written) return written;
  if (auto flushed = flush_file(file->get()); !flushed) return flushed;
  return close_checked(file.value());
}

}  // namespace

std::size_t LoggerReport::verified() const {
  return static_cast<std::size_t>(
      std::count_if(files.begin(), files.end(), [](const auto& f) { return f.verified(); }));
}
std::size_t LoggerReport::failed() const { return files.size() - verified(); }
std::uint64_t LoggerReport::bytes() const {
  std::uint64_t total = 0;
  for (const auto& file : files) total += file.verified() ? file.size : 0;
  return total;
}
bool LoggerReport::complete() const { return !failure && failed() == 0; }
std::size_t LoggerReport::files_to_clear() const {
  return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), to_clear));
}
std::uint64_t LoggerReport::bytes_to_clear() const {
  std::uint64_t total = 0;
  for (const auto& file : files) total += to_clear(file) ? file.size : 0;
  return total;
}

Status clear_logger(LoggerReport& report, std::string_view device_id, const volume::VolumeHost& host) {
  if (!report.complete()) {
    return fail(_("Only a logger whose every file was copied and verified can be cleared."));
  }
  auto drive = volume::open_drive_root(device_id, report.source.mount_point, host);
  if (!drive) return drive.failure();
  auto folder = open_at(AT_FDCWD, report.folder.string(), O_RDONLY | O_DIRECTORY);
  if (!folder) {
    return fail(_("The copy's folder {path} could not be opened: {error}",
                  {{"path", shown(report.folder.string())}, {"error", folder.error()}}));
  }
  report.clear_failure.reset();
  clear_verified(drive.value(), report);
  write_manifest(folder->get(), report);
  return done;
}

std::string copy_date(std::chrono::sys_seconds now) {
  const std::time_t at = static_cast<std::time_t>(now.time_since_epoch().count());
  std::tm local{};
  ::localtime_r(&at, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

std::string manifest_csv(const LoggerReport& report) {
  std::string text = "path,size,modified,sha256,cleared\r\n";
  for (const auto& file : report.files) {
    if (!file.verified()) continue;
    const auto json = file_json(file);
    text += csv_field(file.path) + "," + std::to_string(file.size) + "," +
            json["modified"].get<std::string>() + "," + file.sha256 + "," + (file.cleared ? "yes" : "no") +
            "\r\n";
  }
  for (const auto& folder : report.removed_folders) text += csv_field(folder + "/") + ",,,,yes\r\n";
  return text;
}

std::string manifest_jsonl(const LoggerReport& report) {
  std::string text;
  for (const auto& file : report.files) {
    if (file.verified()) text += file_json(file).dump() + "\n";
  }
  for (const auto& folder : report.removed_folders) {
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["path"] = folder + "/";
    json["size"] = nullptr;
    json["modified"] = nullptr;
    json["sha256"] = nullptr;
    json["cleared"] = true;
    text += json.dump() + "\n";
  }
  return text;
}

nlohmann::ordered_json batch_json(std::span<const LoggerReport> reports, const Options& options) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["copiedAt"] = utc_time_text(options.now);
  json["destination"] = utf8_lossy(options.destination.string());
  json["loggers"] = nlohmann::ordered_json::array();
  for (const auto& report : reports) {
    nlohmann::ordered_json logger = nlohmann::ordered_json::object();
    logger["mountPoint"] = utf8_lossy(report.source.mount_point);
    logger["folder"] = utf8_lossy(report.folder.string());
    logger["files"] = report.files.size();
    logger["bytes"] = report.bytes();
    logger["verified"] = report.verified();
    logger["failed"] = report.failed();
    logger["cleared"] =
        std::any_of(report.files.begin(), report.files.end(), [](const auto& f) { return f.cleared; });
    logger["failure"] =
        report.failure ? nlohmann::ordered_json(*report.failure) : nlohmann::ordered_json(nullptr);
    json["loggers"].push_back(std::move(logger));
  }
  return json;
}

Expected<std::string> offload_report_file(std::string_view device_id) {
  auto folder = open_device_store_folder(device_id, "offloads", copy_history_not_a_folder);
  if (!folder) return folder.failure();
  return folder->path + "/" + std::string(device_id) + ".jsonl";
}

std::vector<LoggerReport> copy_loggers(std::span<const LoggerSource> sources, const Options& options,
                                       const volume::VolumeHost& host, const ProgressCallback& progress,
                                       const CancelToken& cancel, std::optional<std::string>* store_failure) {
  std::vector<LoggerReport> reports(sources.size());
  std::atomic<std::size_t> next{0};
  // One worker per logger, at most `parallel`: each drive is its own device, so they read at once.
  auto work = [&] {
    for (std::size_t index = next++; index < sources.size(); index = next++) {
      copy_one(sources[index], index, options, host, progress, cancel, reports[index]);
    }
  };
  const std::size_t workers =
      std::clamp<std::size_t>(options.parallel, 1, std::max<std::size_t>(sources.size(), 1));
  std::vector<std::jthread> pool;
  for (std::size_t i = 1; i < workers; ++i) pool.emplace_back(work);
  work();
  pool.clear();
  if (!sources.empty()) {
    if (auto appended = append_report(options.device_id, batch_json(reports, options).dump()); !appended) {
      if (store_failure) *store_failure = appended.error();
    }
  }
  return reports;
}

}  // namespace veltrana::offload
