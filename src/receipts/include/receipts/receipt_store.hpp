#pragma once

#include <chrono>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/result.hpp"

// The receipts of writes: what was written to which logger, one record per write, kept per device in
// "<home>/Library/Application Support/VeltranaConfig/writes/<deviceId>.jsonl", one JSON record a line.
namespace veltrana::receipts {

// The logger a text was written to, as the page knew it, and the tag the user had given it then.
struct LoggerIdentity {
  std::optional<std::string> file_system_uuid;
  std::optional<std::string> serial;
  std::optional<std::string> drive_name;
  std::optional<std::string> mount_point;
  std::optional<std::string> tag;
};

// The profile the text came from.
struct ProfileReference {
  std::string id;
  std::string display_name;
  bool built_in = false;
};

// How a write ended. A write that failed keeps a receipt too, so that the history answers for every
// attempt; its text is what was meant to be written.
struct WriteOutcome {
  // None for a write that stood; for one that failed, the sentence the user was told.
  std::optional<std::string> failure;
};

// The file keeps this many records, the newest.
inline constexpr std::size_t kept_receipts = 10000;

// Appends one record {"time","logger","profile","outcome","text","sha256"} and answers it, its logger
// {"fileSystemUuid","serial","driveName","mountPoint","tag"} (records stored before loggers had tags
// have no "tag", and are read as they are), with
// "outcome": "written", or "outcome": "failed" and "failure": its sentence after it. `time` is `at` in
// UTC, "2026-12-16T19:42:07Z"; `sha256` the text's digest in lower-case hex. Records stored before
// writes had an outcome have no "outcome" and are read as written. An append that takes the file past
// kept_receipts replaces it in one step by its newest kept_receipts records. Appends exclude each other
// across processes (a lock file beside the receipt file), so that no record answered is ever trimmed
// away or written to a file already replaced.
Expected<nlohmann::ordered_json> append_write_receipt(
    std::string_view device_id, const LoggerIdentity& logger, const ProfileReference& profile,
    std::string_view text, std::chrono::system_clock::time_point at = std::chrono::system_clock::now(),
    const WriteOutcome& outcome = {});

// Which logger's records to list: by file system UUID when given, else by serial. A filter with neither
// (or with only empty ones) names no logger, and lists nothing.
struct ReceiptFilter {
  std::optional<std::string> file_system_uuid;
  std::optional<std::string> serial;
};

// The records, newest first, and how many lines could not be read as one and were skipped.
struct ReceiptList {
  std::vector<nlohmann::ordered_json> records;
  std::size_t skipped = 0;
};

// {"records": [...], "skipped": N}.
nlohmann::ordered_json to_json(const ReceiptList& list);

// The records of the logger `filter` names; none when nothing was written to it yet.
Expected<ReceiptList> list_write_receipts(std::string_view device_id, const ReceiptFilter& filter);

// Every logger's records, as the whole history lists them.
Expected<ReceiptList> list_all_write_receipts(std::string_view device_id);

// The device's receipt file, "<home>/.../VeltranaConfig/writes/<deviceId>.jsonl"; the folder is created
// with every missing parent.
Expected<std::string> receipt_file(std::string_view device_id);

}  // namespace veltrana::receipts
