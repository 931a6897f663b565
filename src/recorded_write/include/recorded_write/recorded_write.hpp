#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "receipts/receipt_store.hpp"
#include "support/result.hpp"
#include "volume/volume_service.hpp"

// A write of CONFIG.TXT and its receipt as one step, below both front ends (the window's write commands
// and the command line's `write`): the receipt is stored by the write itself, after the rename and before
// anyone hears of the write, so no close, crash or reload of the page can keep a write from its record.
// While a write runs it leaves a marker beside the receipts; the marker of a write that the program's end
// cut off is reported by take_cut_off_writes.
namespace veltrana::recorded_write {

// A write that stood.
struct RecordedWrite {
  // Where the logger is mounted, as far as known.
  std::optional<std::string> mount_point;
  // The stored receipt, or the sentence that says why it could not be kept; the write stands either way.
  Expected<nlohmann::ordered_json> receipt;
};

// {"receipt": record | null, "receiptFailure": null | sentence}, in that order.
nlohmann::ordered_json to_json(const RecordedWrite& write);

// volume::write_config_to_device, then the receipt of the text for `profile`, naming the one logger as
// the host lists it. The failure is the write's own.
Expected<RecordedWrite> write_config_to_device(std::string_view device_id, std::string_view text,
                                               const receipts::ProfileReference& profile,
                                               const volume::VolumeHost& host);
// volume::write_config_to_drive to the logger mounted at `path`, then its receipt.
Expected<RecordedWrite> write_config_to_drive(std::string_view device_id, std::string_view path,
                                              std::string_view text,
                                              const receipts::ProfileReference& profile,
                                              const volume::VolumeHost& host);

// A write that was under way when the program that made it ended.
struct CutOffWrite {
  std::optional<std::string> mount_point;             // none where the logger was not mounted yet
  std::optional<receipts::ProfileReference> profile;  // none where its marker could not be read
};

// [{"mountPoint": path | null, "profile": {"id","displayName","builtIn"} | null}, ...]
nlohmann::ordered_json to_json(const std::vector<CutOffWrite>& writes);

// The device's writes whose program ended before their receipt was stored, oldest first, each reported
// once: its marker goes as it is reported. A write still under way in a running program (another
// window, a command line) is not one of them.
Expected<std::vector<CutOffWrite>> take_cut_off_writes(std::string_view device_id);

}  // namespace veltrana::recorded_write
