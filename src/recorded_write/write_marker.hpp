#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "receipts/receipt_store.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::recorded_write::detail {

// The marker of one write under way: a small file in the folder of unfinished writes, beside the
// receipts, put in place in one step before the write's temp is created on the drive and removed when
// the write has ended, whichever way. It stays locked (flock) for as long as it is there, so a marker
// whose lock can be taken was left by a program that ended mid-write; the system drops the lock of a
// program that ends however it ends.
class WriteMarker {
 public:
  // Leaves the marker. One that cannot be left is none: the write matters more than its report.
  static WriteMarker leave(std::string_view device_id, const std::optional<std::string>& mount_point,
                           const receipts::ProfileReference& profile);

  WriteMarker(const WriteMarker&) = delete;
  WriteMarker& operator=(const WriteMarker&) = delete;
  WriteMarker(WriteMarker&&) = default;
  WriteMarker& operator=(WriteMarker&&) = delete;
  // Removes the marker: the name first, while the lock is still held, so that whoever takes the lock
  // next sees a marker that is gone.
  ~WriteMarker();

 private:
  WriteMarker() = default;
  UniqueFd folder_;
  UniqueFd file_;
  std::string name_;
};

// The folder of unfinished writes, created with every missing parent.
Expected<std::string> unfinished_writes_folder();

}  // namespace veltrana::recorded_write::detail
