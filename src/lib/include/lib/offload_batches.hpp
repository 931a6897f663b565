#pragma once

// The window's copies of the loggers' recordings: one batch at a time, on a thread of its own, so that the
// drive poll and the other commands go on while a copy takes minutes. Its progress and its end reach the
// page as events.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "offload/offload.hpp"
#include "schema/bridge_schema.hpp"
#include "shell/shell.hpp"
#include "support/result.hpp"
#include "volume/volume_service.hpp"

namespace veltrana {

inline constexpr std::string_view offload_progress_event = schema::event::offload_progress;
inline constexpr std::string_view offload_finished_event = schema::event::offload_finished;

// One logger's report as the page reads it (OffloadLoggerReport).
nlohmann::ordered_json offload_report_json(const offload::LoggerReport& report);

class OffloadBatches {
 public:
  using Clock = std::function<std::chrono::sys_seconds()>;
  explicit OffloadBatches(volume::VolumeHost host, Clock clock = nullptr);
  // Stops a batch still running, as stop() does.
  ~OffloadBatches();
  OffloadBatches(const OffloadBatches&) = delete;
  OffloadBatches& operator=(const OffloadBatches&) = delete;

  // What a command on a finished batch answers while the batch still runs, and once it is no longer the
  // last one: English sentences marked for the catalogue, looked up when said.
  struct Refusals {
    const char* running;
    const char* unknown;
  };

  // Where the events go from now on; until a sink is set they are dropped.
  void set_sink(shell::EventSink sink);
  // Cancels a batch still running, waits for its end and drops the sink: nothing is sent once it returns.
  void stop();

  // Starts copying and answers at once with the batch's id; refused while another batch runs.
  Expected<std::string> start(std::string device_id, std::vector<offload::LoggerSource> loggers,
                              std::string destination, bool clear_after_verify);
  // Asks the running batch to stop at its next block; a batch that has ended is left as it is.
  Status cancel(std::string_view batch_id);
  // Clears the logger at `path` of the last finished batch, whose copy must have been complete; answers
  // its report after the clearing.
  Expected<nlohmann::ordered_json> clear(std::string_view batch_id, std::string_view device_id,
                                         std::string_view path);
  // The recordings that the copy of the logger at `path` in the last finished batch wrote, and a part
  // of one of them: the folder is the one this process copied to, never one the caller names.
  Expected<offload::Recordings> copied_recordings(std::string_view batch_id, std::string_view device_id,
                                                  std::string_view path);
  Expected<offload::RecordingPart> read_copied(std::string_view batch_id, std::string_view device_id,
                                               std::string_view path, std::string_view file,
                                               std::uint64_t offset, std::uint64_t length);

 private:
  struct Batch;
  // The report of the logger at `path` in the last finished batch, with the batch that keeps it.
  Expected<std::pair<std::shared_ptr<Batch>, offload::LoggerReport*>> finished_report(
      std::string_view batch_id, std::string_view device_id, std::string_view path, const Refusals& refusals);
  void run(std::shared_ptr<Batch> batch);
  void send(std::string_view name, const nlohmann::ordered_json& payload);

  const volume::VolumeHost host_;
  const Clock clock_;
  std::mutex mutex_;
  shell::EventSink sink_;
  std::size_t started_ = 0;
  std::shared_ptr<Batch> running_;
  std::shared_ptr<Batch> finished_;
  std::jthread thread_;
};

}  // namespace veltrana
