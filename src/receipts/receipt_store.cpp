#include "receipts/receipt_store.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <system_error>
#include <utility>
#include <variant>

#include "support/app_folders.hpp"
#include "support/file_io.hpp"
#include "support/sha256.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/time_text.hpp"
#include "support/translate.hpp"

namespace veltrana::receipts {
namespace {

using nlohmann::ordered_json;

std::string file_name(std::string_view device_id) { return std::string(device_id) + ".jsonl"; }

using ReceiptFolder = DeviceStoreFolder;

Expected<ReceiptFolder> open_receipt_folder(std::string_view device_id) {
  return open_device_store_folder(
      device_id, "writes",
      N_("The write history folder {path} is not a folder. Move that file away, then try again."));
}

// The receipt file opened without following a link (anything it points at lies outside the folder) and
// without waiting on a FIFO; only a plain file is read or written.
Expected<UniqueFd> open_receipts(const ReceiptFolder& folder, const std::string& name, int flags) {
  const std::string shown = utf8_lossy(folder.path + "/" + name);
  UniqueFd fd(retry_on_eintr([&] {
    return ::openat(folder.fd.get(), name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  }));
  if (!fd) {
    if (errno == ELOOP) {
      return fail(
          _("The write history {path} is a symbolic link. Remove it, then try again.", {{"path", shown}}));
    }
    return fail(last_system_error_text());
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(last_system_error_text());
  if (!S_ISREG(status.st_mode)) {
    return fail(
        _("The write history {path} is not a plain file. Move it away, then try again.", {{"path", shown}}));
  }
  return fd;
}

// Every append holds a lock on "<deviceId>.jsonl.lock" beside the receipt file, so that appends and the
// trim never run at once, whichever programs make them (the window and command lines sharing one HOME).
// The receipt file itself cannot carry the lock: the trim replaces it, and a writer waiting on the old
// file would append to a file no longer in the folder. The kernel drops the lock with its holder, and a
// holder only appends or trims, so the wait is short.
Expected<UniqueFd> lock_receipts(const ReceiptFolder& folder, const std::string& name) {
  auto lock = open_receipts(folder, name + ".lock", O_RDWR | O_CREAT);
  if (!lock) return lock.failure();
  if (retry_on_eintr([&] { return ::flock(lock->get(), LOCK_EX); }) != 0) {
    return fail(last_system_error_text());
  }
  return lock;
}

// The lock file also keeps the number of lines of the receipt file as the last append left it, with what
// identifies that state of the file (device, inode, size, modification time), so that an append reads
// the whole file only when it is to be trimmed or when it changed since (the first append, an edit by
// hand). It is only a hint: a count that does not fit the file as it is now is not used.
std::string file_state(const struct stat& status) {
  return std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + " " +
         std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
         std::to_string(status.st_mtim.tv_nsec) + " ";
}

std::optional<std::size_t> counted_lines(int lock, const struct stat& status) {
  char buffer[256];
  const ssize_t count = retry_on_eintr([&] { return ::pread(lock, buffer, sizeof buffer, 0); });
  if (count <= 0) return std::nullopt;
  std::string_view kept(buffer, static_cast<std::size_t>(count));
  const std::string state = file_state(status);
  if (!kept.starts_with(state) || !kept.ends_with('\n')) return std::nullopt;
  kept = kept.substr(state.size(), kept.size() - state.size() - 1);
  std::size_t lines = 0;
  const auto [end, error] = std::from_chars(kept.data(), kept.data() + kept.size(), lines);
  if (error != std::errc() || end != kept.data() + kept.size()) return std::nullopt;
  return lines;
}

// Emptied first, so that a write cut short leaves a text without its newline, which is never used.
void keep_line_count(int lock, const struct stat& status, std::size_t lines) {
  const std::string text = file_state(status) + std::to_string(lines) + "\n";
  if (::ftruncate(lock, 0) != 0 || ::lseek(lock, 0, SEEK_SET) != 0) return;
  (void)write_all(lock, text);
}

Expected<bool> ends_with_newline(int fd, off_t size) {
  if (size == 0) return true;
  char last = 0;
  const ssize_t count = retry_on_eintr([&] { return ::pread(fd, &last, 1, size - 1); });
  if (count < 0) return fail(last_system_error_text());
  return count == 1 && last == '\n';
}

// An absent value is written as null instead of being left out, because is_record wants all four
// logger keys.
ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json make_record(const LoggerIdentity& logger, const ProfileReference& profile, std::string_view text,
                         std::chrono::system_clock::time_point at, const WriteOutcome& outcome) {
  ordered_json record = ordered_json::object();
  record["time"] = utc_time_text(std::chrono::floor<std::chrono::seconds>(at));
  ordered_json& identity = record["logger"] = ordered_json::object();
  identity["fileSystemUuid"] = optional_text(logger.file_system_uuid);
  identity["serial"] = optional_text(logger.serial);
  identity["driveName"] = optional_text(logger.drive_name);
  identity["mountPoint"] = optional_text(logger.mount_point);
  identity["tag"] = optional_text(logger.tag);
  ordered_json& source = record["profile"] = ordered_json::object();
  source["id"] = profile.id;
  source["displayName"] = profile.display_name;
  source["builtIn"] = profile.built_in;
  record["outcome"] = outcome.failure ? "failed" : "written";
  if (outcome.failure) record["failure"] = *outcome.failure;
  record["text"] = std::string(text);
  record["sha256"] = sha256_hex(text);
  return record;
}

// One line: the JSON text escapes every newline, and bytes that are not UTF-8 are replaced rather than
// refused.
std::string record_line(const ordered_json& record) {
  return record.dump(-1, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}

// The file's lines; a last one without its newline (an append cut short) is a line too.
std::vector<std::string_view> lines_of(std::string_view bytes) {
  // The views point into bytes, which must outlive them. "a\n" gives one line, "a\n\nb" gives
  // three with an empty one in the middle, and empty input gives none.
  std::vector<std::string_view> lines;
  while (!bytes.empty()) {
    const auto end = bytes.find('\n');
    lines.push_back(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

bool is_text_or_null(const nlohmann::json& value) { return value.is_string() || value.is_null(); }

// A receipt's time as append_write_receipt writes it: "YYYY-MM-DDTHH:MM:SSZ", a day of the Gregorian
// calendar, no leap second. The page's reader of receipts holds the same rule (isReceiptTime in
// ui/src/app/records.ts), and both are tried on tests/receipts/receipt_times.jsonl, so that a line the
// store lists is never one the page turns down, in the window or in the command line.
bool is_receipt_time(std::string_view time) {
  constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
  if (time.size() != shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = time[i] >= '0' && time[i] <= '9';
    if (shape[i] == 'd' ? !digit : time[i] != shape[i]) return false;
  }
  const auto number = [&](std::size_t at, std::size_t length) {
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) value = value * 10 + (time[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  if (month < 1 || month > 12 || day < 1) return false;
  if (number(11, 2) > 23 || number(14, 2) > 59 || number(17, 2) > 59) return false;
  constexpr int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return day <= month_days[month - 1] + (month == 2 && leap ? 1 : 0);
}

// A record's outcome: none (stored before writes had one: a write that stood), "written", or "failed"
// with its sentence. The page's reader holds the same rule (isReceiptOutcome in ui/src/app/records.ts).
bool has_outcome_shape(const ordered_json& record) {
  const auto outcome = record.find("outcome");
  const auto failure = record.find("failure");
  if (outcome == record.end()) return failure == record.end() && record.size() == 5;
  if (*outcome == "written") return failure == record.end() && record.size() == 6;
  return *outcome == "failed" && failure != record.end() && failure->is_string() && record.size() == 7;
}

// Whether a line read back has the shape append_write_receipt writes, now or before.
bool is_record(const ordered_json& record) {
  if (!record.is_object() || !has_outcome_shape(record)) return false;
  for (const char* key : {"time", "logger", "profile", "text", "sha256"}) {
    if (!record.contains(key)) return false;
  }
  const auto& logger = record["logger"];
  const auto& profile = record["profile"];
  if (!record["time"].is_string() || !is_receipt_time(record["time"].get_ref<const std::string&>()) ||
      !record["text"].is_string() || !record["sha256"].is_string())
    return false;
  // A record stored before loggers had tags has no "tag". The page's reader holds the same rule
  // (isReceiptLogger in ui/src/app/records.ts), and both are tried on tests/receipts/receipt_tags.jsonl.
  if (!logger.is_object() || logger.size() != (logger.contains("tag") ? 5u : 4u)) return false;
  for (const char* key : {"fileSystemUuid", "serial", "driveName", "mountPoint"}) {
    if (!logger.contains(key) || !is_text_or_null(logger[key])) return false;
  }
  if (logger.contains("tag") && !is_text_or_null(logger["tag"])) return false;
  return profile.is_object() && profile.size() == 3 && profile.contains("id") && profile["id"].is_string() &&
         profile.contains("displayName") && profile["displayName"].is_string() &&
         profile.contains("builtIn") && profile["builtIn"].is_boolean();
}

bool known(const std::optional<std::string>& value) { return value && !value->empty(); }

// A filter that names no logger matches no record: whichever logger it was meant for, the records of
// every other would stand in for its own.
bool matches(const ordered_json& record, const ReceiptFilter& filter) {
  const auto& logger = record["logger"];
  if (known(filter.file_system_uuid)) return logger["fileSystemUuid"] == *filter.file_system_uuid;
  if (known(filter.serial)) return logger["serial"] == *filter.serial;
  return false;
}

}  // namespace

// Creates the folder but not the file, so the path may name nothing yet.
Expected<std::string> receipt_file(std::string_view device_id) {
  auto folder = open_receipt_folder(device_id);
  if (!folder) return folder.failure();
  return folder->path + "/" + file_name(device_id);
}

Expected<ordered_json> append_write_receipt(std::string_view device_id, const LoggerIdentity& logger,
                                            const ProfileReference& profile, std::string_view text,
                                            std::chrono::system_clock::time_point at,
                                            const WriteOutcome& outcome) {
  auto folder = open_receipt_folder(device_id);
  if (!folder) return folder.failure();
  const std::string name = file_name(device_id);
  // Held until the record is in the file, or the file replaced: another program's append or trim waits.
  auto lock = lock_receipts(folder.value(), name);
  if (!lock) return lock.failure();
  auto fd = open_receipts(folder.value(), name, O_RDWR | O_APPEND | O_CREAT);
  if (!fd) return fd.failure();
  struct stat status {};
  if (::fstat(fd->get(), &status) != 0) return fail(last_system_error_text());

  ordered_json record = make_record(logger, profile, text, at, outcome);
  std::string line = record_line(record);
  std::optional<std::string> existing;
  std::optional<std::size_t> lines = counted_lines(lock->get(), status);
  if (!lines) {
    auto bytes = read_all(fd->get());
    if (!bytes) return bytes.failure();
    existing = std::move(bytes.value());
    lines = lines_of(*existing).size();
  }
  if (*lines < kept_receipts) {
    // After a half line left by an append cut short, the record starts a line of its own: the half
    // line stays one unreadable line instead of spoiling this record too.
    auto ends_a_line = ends_with_newline(fd->get(), status.st_size);
    if (!ends_a_line) return ends_a_line.failure();
    // (Built anew rather than inserted into: GCC 12 warns of an overlap in the insert it inlines.)
    if (!ends_a_line.value()) line = std::string(1, '\n').append(line);
    if (auto written = write_all(fd->get(), line); !written) return written.failure();
    if (auto flushed = flush_file(fd->get()); !flushed) return flushed.failure();
    if (::fstat(fd->get(), &status) != 0) return fail(last_system_error_text());
    if (auto closed = close_checked(fd.value()); !closed) return closed.failure();
    keep_line_count(lock->get(), status, *lines + 1);
    return record;
  }

  // Full: the newest records but one, then this one, replace the file in one step, so a failure leaves
  // the old file whole. The file is read under the lock, so every record appended before is kept.
  if (!existing) {
    auto bytes = read_all(fd->get());
    if (!bytes) return bytes.failure();
    existing = std::move(bytes.value());
  }
  const auto all = lines_of(*existing);
  std::string kept;
  for (auto it = all.end() - static_cast<std::ptrdiff_t>(kept_receipts - 1); it != all.end(); ++it) {
    kept.append(*it).push_back('\n');
  }
  kept += line;
  fd.value() = UniqueFd();
  if (auto replaced = replace_file(folder->fd.get(), name, kept); !replaced) return replaced.failure();
  if (::fstatat(folder->fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    keep_line_count(lock->get(), status, kept_receipts);
  }
  return record;
}

ordered_json to_json(const ReceiptList& list) {
  ordered_json json = ordered_json::object();
  json["records"] = ordered_json::array();
  for (const auto& record : list.records) json["records"].push_back(record);
  json["skipped"] = list.skipped;
  return json;
}

namespace {

template <class Keep>
Expected<ReceiptList> list_receipts(std::string_view device_id, const Keep& keep) {
  auto folder = open_receipt_folder(device_id);
  if (!folder) return folder.failure();
  const std::string name = file_name(device_id);
  auto fd = open_receipts(folder.value(), name, O_RDONLY);
  if (!fd) {
    // Nothing written yet.
    struct stat status {};
    if (::fstatat(folder->fd.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
      return ReceiptList{};
    }
    return fd.failure();
  }
  auto bytes = read_all(fd->get());
  if (!bytes) return bytes.failure();

  ReceiptList list;
  const auto lines = lines_of(bytes.value());
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    ordered_json record = ordered_json::parse(*it, nullptr, false);
    if (record.is_discarded() || !is_record(record)) {
      ++list.skipped;
      continue;
    }
    if (keep(record)) list.records.push_back(std::move(record));
  }
  return list;
}

}  // namespace

Expected<ReceiptList> list_write_receipts(std::string_view device_id, const ReceiptFilter& filter) {
  return list_receipts(device_id, [&](const ordered_json& record) { return matches(record, filter); });
}

Expected<ReceiptList> list_all_write_receipts(std::string_view device_id) {
  return list_receipts(device_id, [](const ordered_json&) { return true; });
}

}  // namespace veltrana::receipts
