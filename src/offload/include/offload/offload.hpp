#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"
#include "volume/volume_service.hpp"

// The copy of the loggers' recordings off their drives: every file but the logger's settings and the
// file systems' own folders, into a folder per logger and day, each file verified by reading both sides
// back, with a manifest per logger and a report of the batch in the program's store. Nothing on a logger
// is changed, unless the caller asks for the verified files to be cleared.
namespace veltrana::offload {

// One logger to copy: its drive's mount point, as list_device_drives answers it, and the name of its
// folder under the destination (the model's rule: its tag, else its identity, else its mount name and
// the time).
struct LoggerSource {
  std::string mount_point;
  std::string folder_name;
};

// Set from any thread; the copy stops at the next block, removes the file it was writing and keeps
// every file verified before.
class CancelToken {
 public:
  void cancel() { cancelled_.store(true); }
  bool cancelled() const { return cancelled_.load(); }

 private:
  std::atomic<bool> cancelled_{false};
};

// Where a logger's copy is, called from its worker's thread (calls for one logger come in order).
struct Progress {
  std::size_t logger = 0;  // its index among the sources
  std::size_t files_done = 0;
  std::size_t files_total = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_total = 0;
  // Estimated from the pace so far; none until a first block is copied.
  std::optional<std::chrono::seconds> time_left;
};
using ProgressCallback = std::function<void(const Progress&)>;

struct Options {
  std::string device_id;
  std::filesystem::path destination;  // an existing folder
  // The moment of the copy: its local date names the day's folder, and the report keeps it.
  std::chrono::sys_seconds now;
  bool clear_after_verify = false;
  std::size_t parallel = 4;  // loggers copied at once
};

enum class Outcome {
  copied,   // written and verified
  present,  // already at the destination with the same hash (an earlier copy): verified, not written
  failed,   // not copied: `failure` says why
};

// One file of a logger, by its path relative to the drive's root.
struct FileResult {
  std::string path;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
  std::string sha256;         // of the verified bytes; empty for a failed file
  Outcome outcome = Outcome::failed;
  std::string failure;
  bool cleared = false;  // removed from the logger after the verified copy

  bool verified() const { return outcome != Outcome::failed; }
};

struct LoggerReport {
  LoggerSource source;
  std::filesystem::path folder;  // <destination>/<folder name>/<date>
  std::vector<FileResult> files;
  // Why the logger's copy stopped or could not start (the drive pulled, the folder refused, cancelled);
  // the files verified before stand.
  std::optional<std::string> failure;
  // Why the manifest or the clearing failed, where it did.
  std::optional<std::string> manifest_failure;
  std::optional<std::string> clear_failure;
  // The logger's folders that the clearing left empty and removed, deepest first ('/' between folders).
  std::vector<std::string> removed_folders;

  std::size_t verified() const;
  std::size_t failed() const;
  std::uint64_t bytes() const;  // of the verified files
  // Every file verified and nothing stopped the copy: only then may the logger be cleared.
  bool complete() const;
  // What a clearing would remove: the verified files not cleared yet, less CONFIG.TXT and INFO.TXT,
  // which stay on the logger. The question before it names these, not every verified file.
  std::size_t files_to_clear() const;
  std::uint64_t bytes_to_clear() const;
};

// A recording on a logger's drive, as the copy chooses them: every plain file on the drive itself but
// the logger's settings and the file systems' own folders, found without following a link or opening a
// FIFO.
struct Recording {
  std::string path;  // relative to the drive's root, '/' between folders
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};
struct Recordings {
  std::vector<Recording> files;  // depth first, in name order
  // What could not be looked at (a folder that cannot be read), one failed entry each.
  std::vector<FileResult> unreadable;
};
Recordings recordings_of(const volume::DriveRoot& drive);
// The recordings of the logger mounted at `mount_point`, looked up now as every drive command does.
Expected<Recordings> list_recordings(std::string_view device_id, std::string_view mount_point,
                                     const volume::VolumeHost& host);

// At most this many bytes a part of a recording holds, so that no reply holds the window for long.
inline constexpr std::uint64_t recording_part_bound = 1 << 20;

// A part of one recording as text. The part ends on a whole UTF-8 character (a character cut by the
// bound is left to the next part), and a byte that is not UTF-8 reads as U+FFFD, as the track readers
// take a file's text; `next` is the offset of the next part, `size` the file's.
struct RecordingPart {
  std::string text;
  std::uint64_t next = 0;
  std::uint64_t size = 0;
};
// Reads `length` bytes (at most recording_part_bound) from `offset` of the recording `file` (a path
// that the listing gave) of the logger mounted at `mount_point`: only a recording, only a plain file on
// the drive itself, no link followed on the way.
Expected<RecordingPart> read_recording(std::string_view device_id, std::string_view mount_point,
                                       std::string_view file, std::uint64_t offset, std::uint64_t length,
                                       const volume::VolumeHost& host);

// The recordings of one logger's finished copy, from its report: each file it verified (copied, or
// already there), by its path below the copy's folder, with the logger's size and time of it.
Recordings copied_recordings(const LoggerReport& report);
// Reads a part of one of those, as read_recording does, below the folder the report names: only a file
// the copy verified, only a plain file on the folder's own file system, no link followed on the way.
Expected<RecordingPart> read_copied_recording(const LoggerReport& report, std::string_view file,
                                              std::uint64_t offset, std::uint64_t length);

// Copies each logger in its own worker, at most `options.parallel` at once; one report per source, in
// the sources' order. The batch's report is appended to the store; `store_failure` gets why it could not
// be, where it could not.
std::vector<LoggerReport> copy_loggers(std::span<const LoggerSource> sources, const Options& options,
                                       const volume::VolumeHost& host, const ProgressCallback& progress,
                                       const CancelToken& cancel,
                                       std::optional<std::string>* store_failure = nullptr);

// Clears one logger after its copy, for a caller that asks once the user has seen the report: removes
// the verified files (never CONFIG.TXT or INFO.TXT), each only while it is still the file that was
// verified, marks them `cleared`, removes the folders that this left empty (only those: never one that
// held anything else) and writes the logger's manifest again. Refused with a sentence unless
// the copy was complete; a file left on the logger is told in `clear_failure`.
Status clear_logger(LoggerReport& report, std::string_view device_id, const volume::VolumeHost& host);

// The day's folder name, "2027-01-02", the local date of `now` in the process's zone.
std::string copy_date(std::chrono::sys_seconds now);

// The manifest's two forms: "path,size,modified,sha256,cleared" lines (RFC 4180 quoting) and JSON lines,
// of the verified files; then one line for each folder the clearing removed, its path ending in '/',
// with no size, time or hash, and cleared.
std::string manifest_csv(const LoggerReport& report);
std::string manifest_jsonl(const LoggerReport& report);

// The batch report as one JSON line, as the store keeps it.
nlohmann::ordered_json batch_json(std::span<const LoggerReport> reports, const Options& options);
// "<home>/.../VeltranaConfig/offloads/<deviceId>.jsonl".
Expected<std::string> offload_report_file(std::string_view device_id);

}  // namespace veltrana::offload
