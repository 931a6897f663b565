#include "receipts/receipt_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "support/app_folders.hpp"
#include "support/file_io.hpp"
#include "support/sha256.hpp"
#include "support/system_calls.hpp"
#include "support/system_error_text.hpp"
#include "support/text.hpp"
#include "support/time_text.hpp"

namespace veltrana::receipts {
namespace {

using nlohmann::ordered_json;

std::string file_name(std::string_view device_id) { return std::string(device_id) + ".jsonl"; }

struct ReceiptFolder {
  std::string path;
  UniqueFd fd;
};

Expected<ReceiptFolder> open_receipt_folder(std::string_view device_id) {
  // A missing home is told before a wrong id, as for the profile folder.
  if (auto home = home_folder(); !home) return home.failure();
  if (auto checked = check_device_id(device_id); !checked) return checked.failure();
  auto path = application_folder("writes", "write history folder");
  if (!path) return path.failure();
  auto fd = open_folder(path.value());
  if (!fd) return fd.failure();
  return ReceiptFolder{std::move(path.value()), std::move(fd.value())};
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
      return fail("The write history " + shown + " is a symbolic link. Remove it, then try again.");
    }
    return fail(last_system_error_text());
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(last_system_error_text());
  if (!S_ISREG(status.st_mode)) {
    return fail("The write history " + shown + " is not a plain file. Move it away, then try again.");
  }
  return fd;
}

ordered_json optional_text(const std::optional<std::string>& value) {
  return value ? ordered_json(*value) : ordered_json(nullptr);
}

ordered_json make_record(const LoggerIdentity& logger, const ProfileReference& profile, std::string_view text,
                         std::chrono::system_clock::time_point at) {
  ordered_json record = ordered_json::object();
  record["time"] = utc_time_text(std::chrono::floor<std::chrono::seconds>(at));
  ordered_json& identity = record["logger"] = ordered_json::object();
  identity["fileSystemUuid"] = optional_text(logger.file_system_uuid);
  identity["serial"] = optional_text(logger.serial);
  identity["driveName"] = optional_text(logger.drive_name);
  identity["mountPoint"] = optional_text(logger.mount_point);
  ordered_json& source = record["profile"] = ordered_json::object();
  source["id"] = profile.id;
  source["displayName"] = profile.display_name;
  source["builtIn"] = profile.built_in;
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

// Whether a line read back has the shape append_write_receipt writes.
bool is_record(const ordered_json& record) {
  if (!record.is_object() || record.size() != 5) return false;
  for (const char* key : {"time", "logger", "profile", "text", "sha256"}) {
    if (!record.contains(key)) return false;
  }
  const auto& logger = record["logger"];
  const auto& profile = record["profile"];
  if (!record["time"].is_string() || !record["text"].is_string() || !record["sha256"].is_string())
    return false;
  if (!logger.is_object() || logger.size() != 4) return false;
  for (const char* key : {"fileSystemUuid", "serial", "driveName", "mountPoint"}) {
    if (!logger.contains(key) || !is_text_or_null(logger[key])) return false;
  }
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

Expected<std::string> receipt_file(std::string_view device_id) {
  auto folder = open_receipt_folder(device_id);
  if (!folder) return folder.failure();
  return folder->path + "/" + file_name(device_id);
}

Expected<ordered_json> append_write_receipt(std::string_view device_id, const LoggerIdentity& logger,
                                            const ProfileReference& profile, std::string_view text,
                                            std::chrono::system_clock::time_point at) {
  auto folder = open_receipt_folder(device_id);
  if (!folder) return folder.failure();
  const std::string name = file_name(device_id);
  auto fd = open_receipts(folder.value(), name, O_RDWR | O_APPEND | O_CREAT);
  if (!fd) return fd.failure();
  auto existing = read_all(fd->get());
  if (!existing) return existing.failure();

  ordered_json record = make_record(logger, profile, text, at);
  std::string line = record_line(record);
  const auto lines = lines_of(existing.value());
  if (lines.size() < kept_receipts) {
    // After a half line left by an append cut short, the record starts a line of its own: the half
    // line stays one unreadable line instead of spoiling this record too.
    if (!existing->empty() && existing->back() != '\n') line.insert(0, "\n");
    if (auto written = write_all(fd->get(), line); !written) return written.failure();
    if (auto flushed = flush_file(fd->get()); !flushed) return flushed.failure();
    if (auto closed = close_checked(fd.value()); !closed) return closed.failure();
    return record;
  }

  // Full: the newest records but one, then this one, replace the file in one step, so a failure leaves
  // the old file whole.
  std::string kept;
  for (auto it = lines.end() - static_cast<std::ptrdiff_t>(kept_receipts - 1); it != lines.end(); ++it) {
    kept.append(*it).push_back('\n');
  }
  kept += line;
  fd.value() = UniqueFd();
  if (auto replaced = replace_file(folder->fd.get(), name, kept); !replaced) return replaced.failure();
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
