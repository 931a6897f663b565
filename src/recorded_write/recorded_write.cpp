#include "recorded_write/recorded_write.hpp"

#include <chrono>
#include <utility>

#include "logger_tags/logger_tags.hpp"
#include "write_marker.hpp"

namespace veltrana::recorded_write {
namespace {

using nlohmann::ordered_json;

// The logger as the host lists it, with the tag the user has given it now. A tag store that cannot be
// read costs the receipt its tag, never the write or its receipt: the write is done by then.
receipts::LoggerIdentity identity_of(std::string_view device_id, const volume::DriveRecord& record) {
  auto tag = logger_tags::logger_tag(device_id, {record.file_system_uuid, record.serial});
  return {record.file_system_uuid, record.serial, record.drive_name, record.path,
          tag ? tag.value() : std::nullopt};
}

// A logger the listing does not show at `path`: only its mount point is known.
volume::DriveRecord unlisted_at(std::string_view path) {
  volume::DriveRecord record;
  record.path = std::string(path);
  record.mounted = true;
  return record;
}

// The mounted logger at `path` as the host lists it now; only the mount point when it is not listed.
volume::DriveRecord record_at(std::string_view device_id, std::string_view path,
                              const volume::VolumeHost& host) {
  const volume::LoggerAt found = volume::logger_at(device_id, path, host);
  return found.record ? *found.record : unlisted_at(path);
}

// The one logger a write to the device goes to, as listed before it: the only one plugged in, else the
// only one mounted. None where the listing does not say (the write itself then refuses or finds it).
std::optional<volume::DriveRecord> only_logger(std::string_view device_id, const volume::VolumeHost& host) {
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return std::nullopt;
  if (drives->size() == 1) return drives->front();
  std::optional<volume::DriveRecord> mounted;
  for (const auto& record : drives.value()) {
    if (!record.mounted || !record.path) continue;
    if (mounted) return std::nullopt;
    mounted = record;
  }
  return mounted;
}

RecordedWrite with_receipt(std::string_view device_id, const volume::DriveRecord& logger,
                           std::string_view text, const receipts::ProfileReference& profile) {
  return RecordedWrite{
      logger.path, receipts::append_write_receipt(device_id, identity_of(device_id, logger), profile, text)};
}

// A write to a logger that failed is answered with its own sentence, and kept as a receipt that says
// so: the history then answers for every logger a write was tried on. Where that receipt cannot be
// kept the write's failure is still the answer; it is what the user has to act on.
Failure failed_with_receipt(std::string_view device_id, const volume::DriveRecord& logger,
                            std::string_view text, const receipts::ProfileReference& profile,
                            Failure failure) {
  (void)receipts::append_write_receipt(device_id, identity_of(device_id, logger), profile, text,
                                       std::chrono::system_clock::now(), {failure.message});
  return failure;
}

}  // namespace

ordered_json to_json(const RecordedWrite& write) {
  ordered_json json = ordered_json::object();
  json["receipt"] = write.receipt ? write.receipt.value() : ordered_json(nullptr);
  json["receiptFailure"] = write.receipt ? ordered_json(nullptr) : ordered_json(write.receipt.error());
  return json;
}

Expected<RecordedWrite> write_config_to_device(std::string_view device_id, std::string_view text,
                                               const receipts::ProfileReference& profile,
                                               const volume::VolumeHost& host) {
  auto logger = only_logger(device_id, host);
  // The marker goes with this scope: after the receipt, or with the failure.
  const auto marker = detail::WriteMarker::leave(device_id, logger ? logger->path : std::nullopt, profile);
  if (auto written = volume::write_config_to_device(device_id, text, host); !written) {
    // With no one logger to name (none plugged in, several to choose from) nothing was tried on a
    // logger, and there is no receipt to keep.
    if (!logger) return written.failure();
    return failed_with_receipt(device_id, *logger, text, profile, written.failure());
  }
  if (!logger || !logger->path) {
    // The write mounted it, or the listing did not answer: where it went is asked now.
    const auto found = volume::find_device_volume(device_id, host);
    if (found && found->path) {
      logger = record_at(device_id, *found->path, host);
    } else if (!logger) {
      logger = volume::DriveRecord{};
    }
  }
  return with_receipt(device_id, *logger, text, profile);
}

Expected<RecordedWrite> write_config_to_drive(std::string_view device_id, std::string_view path,
                                              std::string_view text,
                                              const receipts::ProfileReference& profile,
                                              const volume::VolumeHost& host) {
  // One listing names the logger in its receipt and tells where the write goes.
  const volume::LoggerAt found = volume::logger_at(device_id, path, host);
  const volume::DriveRecord logger = found.record ? *found.record : unlisted_at(path);
  const auto marker = detail::WriteMarker::leave(device_id, std::string(path), profile);
  if (auto written = volume::write_config_to_logger(found, text, host); !written) {
    return failed_with_receipt(device_id, logger, text, profile, written.failure());
  }
  return with_receipt(device_id, logger, text, profile);
}

}  // namespace veltrana::recorded_write
