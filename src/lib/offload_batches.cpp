#include "lib/offload_batches.hpp"

#include <algorithm>
#include <condition_variable>
#include <utility>

#include "support/text.hpp"
#include "support/translate.hpp"

namespace veltrana {

struct OffloadBatches::Batch {
  std::string id;
  std::string device_id;
  std::vector<offload::LoggerSource> loggers;
  offload::Options options;
  offload::CancelToken cancel;
  // When each logger's last progress event went.
  std::vector<std::chrono::steady_clock::time_point> last_sent;
  std::vector<offload::LoggerReport> reports;
};

namespace {

constexpr auto progress_interval = std::chrono::milliseconds(250);

constexpr OffloadBatches::Refusals look_refusals{
    N_("The copy is still running; its tracks can be seen once it has ended."),
    N_("That copy is no longer known here; copy the logger again to see the tracks of its copy.")};

nlohmann::ordered_json text_or_null(const std::optional<std::string>& text) {
  return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json offload_report_json(const offload::LoggerReport& report) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["path"] = utf8_lossy(report.source.mount_point);
  json["folder"] = utf8_lossy(report.folder.string());
  json["filesVerified"] = report.verified();
  json["filesFailed"] = report.failed();
  json["bytes"] = report.bytes();
  json["failedFiles"] = nlohmann::ordered_json::array();
  std::size_t cleared = 0;
  for (const auto& file : report.files) {
    cleared += file.cleared ? 1 : 0;
    if (file.verified()) continue;
    nlohmann::ordered_json failed = nlohmann::ordered_json::object();
    failed["path"] = utf8_lossy(file.path);
    failed["failure"] = file.failure;
    json["failedFiles"].push_back(std::move(failed));
  }
  json["failure"] = text_or_null(report.failure);
  json["manifestFailure"] = text_or_null(report.manifest_failure);
  json["complete"] = report.complete();
  json["filesToClear"] = report.files_to_clear();
  json["bytesToClear"] = report.bytes_to_clear();
  json["filesCleared"] = cleared;
  json["clearFailure"] = text_or_null(report.clear_failure);
  return json;
}

OffloadBatches::OffloadBatches(volume::VolumeHost host, Clock clock)
    : host_(std::move(host)), clock_(clock ? std::move(clock) : Clock([] {
        return std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
      })) {}

OffloadBatches::~OffloadBatches() { stop(); }

void OffloadBatches::set_sink(shell::EventSink sink) {
  const std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
}

void OffloadBatches::stop() {
  {
    const std::lock_guard lock(mutex_);
    if (running_) running_->cancel.cancel();
  }
  // The batch's thread takes the lock to send, so it is joined without it.
  if (thread_.joinable()) thread_.join();
  const std::lock_guard lock(mutex_);
  sink_ = nullptr;
}

void OffloadBatches::send(std::string_view name, const nlohmann::ordered_json& payload) {
  shell::EventSink sink;
  {
    const std::lock_guard lock(mutex_);
    sink = sink_;
  }
  if (sink) sink(name, payload);
}

Expected<std::string> OffloadBatches::start(std::string device_id, std::vector<offload::LoggerSource> loggers,
                                            std::string destination, bool clear_after_verify) {
  if (loggers.empty()) return fail(_("Choose at least one logger to copy."));
  if (destination.empty() || destination.front() != '/') {
    return fail(_("Choose the folder to copy the recordings to."));
  }
  const std::lock_guard lock(mutex_);
  if (running_) return fail(_("A copy of recordings is already running; wait for it to end or cancel it."));
  auto batch = std::make_shared<Batch>();
  batch->id = "offload-" + std::to_string(++started_);
  batch->device_id = device_id;
  batch->loggers = std::move(loggers);
  batch->options.device_id = std::move(device_id);
  batch->options.destination = std::move(destination);
  batch->options.now = clock_();
  batch->options.clear_after_verify = clear_after_verify;
  batch->options.parallel = std::max<std::size_t>(batch->loggers.size(), 1);
  batch->last_sent.resize(batch->loggers.size());
  running_ = batch;
  // The previous batch's thread has ended (running_ was empty), so this join does not wait.
  thread_ = std::jthread([this, batch] { run(batch); });
  return batch->id;
}

namespace {

nlohmann::ordered_json progress_json(const std::string& batch_id, const offload::Progress& at) {
  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["batchId"] = batch_id;
  payload["logger"] = at.logger;
  payload["filesDone"] = at.files_done;
  payload["filesTotal"] = at.files_total;
  payload["bytesDone"] = at.bytes_done;
  payload["bytesTotal"] = at.bytes_total;
  payload["secondsLeft"] =
      at.time_left ? nlohmann::ordered_json(at.time_left->count()) : nlohmann::ordered_json(nullptr);
  return payload;
}

}  // namespace

void OffloadBatches::run(std::shared_ptr<Batch> batch) {
  // A few events a second per logger are enough for the page to show. One held back goes later, from
  // the flusher below, once its logger's interval is over: the last file copied before a wait on a slow
  // drive is told while the copy waits, not only once the next block comes.
  std::mutex progress_mutex;
  std::condition_variable flush;
  bool copied = false;
  std::vector<std::optional<offload::Progress>> held(batch->loggers.size());
  // Sends under progress_mutex, so that a logger's events reach the page in the order they were made.
  const auto send_progress = [&](const offload::Progress& at, std::chrono::steady_clock::time_point now) {
    const nlohmann::ordered_json payload = progress_json(batch->id, at);
    batch->last_sent[at.logger] = now;
    held[at.logger].reset();  // `at` may be the one held: it is not read after this
    send(offload_progress_event, payload);
  };
  const offload::ProgressCallback progress = [&](const offload::Progress& at) {
    const std::lock_guard lock(progress_mutex);
    const auto now = std::chrono::steady_clock::now();
    const auto last = batch->last_sent[at.logger];
    const bool final = at.files_done == at.files_total;
    if (final || last == std::chrono::steady_clock::time_point{} || now - last >= progress_interval) {
      send_progress(at, now);
    } else {
      held[at.logger] = at;
    }
  };
  std::jthread flusher([&] {
    std::unique_lock lock(progress_mutex);
    while (!flush.wait_for(lock, progress_interval, [&] { return copied; })) {
      const auto now = std::chrono::steady_clock::now();
      for (const auto& at : held) {
        if (at && now - batch->last_sent[at->logger] >= progress_interval) send_progress(*at, now);
      }
    }
  });
  std::optional<std::string> store_failure;
  auto reports =
      offload::copy_loggers(batch->loggers, batch->options, host_, progress, batch->cancel, &store_failure);
  // Every progress event before the report; what is still held back is told by the report.
  {
    const std::lock_guard lock(progress_mutex);
    copied = true;
  }
  flush.notify_all();
  flusher.join();

  nlohmann::ordered_json payload = nlohmann::ordered_json::object();
  payload["batchId"] = batch->id;
  payload["loggers"] = nlohmann::ordered_json::array();
  for (const auto& report : reports) payload["loggers"].push_back(offload_report_json(report));
  payload["storeFailure"] = text_or_null(store_failure);
  {
    const std::lock_guard lock(mutex_);
    batch->reports = std::move(reports);
    finished_ = batch;
    running_ = nullptr;
  }
  // After the batch is ended: a page that starts another on this event is not refused.
  send(offload_finished_event, payload);
}

Status OffloadBatches::cancel(std::string_view batch_id) {
  const std::lock_guard lock(mutex_);
  if (running_ && running_->id == batch_id) running_->cancel.cancel();
  return done;
}

Expected<std::pair<std::shared_ptr<OffloadBatches::Batch>, offload::LoggerReport*>>
OffloadBatches::finished_report(std::string_view batch_id, std::string_view device_id, std::string_view path,
                                const Refusals& refusals) {
  std::shared_ptr<Batch> batch;
  {
    const std::lock_guard lock(mutex_);
    if (running_ && running_->id == batch_id) return fail(_(refusals.running));
    if (!finished_ || finished_->id != batch_id || finished_->device_id != device_id) {
      return fail(_(refusals.unknown));
    }
    batch = finished_;
  }
  const auto report = std::ranges::find_if(
      batch->reports, [&](const offload::LoggerReport& r) { return r.source.mount_point == path; });
  if (report == batch->reports.end()) return fail(_("That logger was not part of the copy."));
  return std::pair{batch, &*report};
}

Expected<nlohmann::ordered_json> OffloadBatches::clear(std::string_view batch_id, std::string_view device_id,
                                                       std::string_view path) {
  auto found = finished_report(batch_id, device_id, path,
                               {N_("The copy is still running; the logger can be cleared once it has ended."),
                                N_("That copy is no longer known here; copy the logger again to clear it.")});
  if (!found) return found.failure();
  // Each logger's clearing runs on that logger's worker, one at a time: no two touch one report.
  offload::LoggerReport& report = *found->second;
  if (auto cleared = offload::clear_logger(report, device_id, host_); !cleared) return cleared.failure();
  return offload_report_json(report);
}

// The look at a copy reads what the copy fixed (each file's path, size, time and outcome), which the
// clearing on the logger's worker never changes.
Expected<offload::Recordings> OffloadBatches::copied_recordings(std::string_view batch_id,
                                                                std::string_view device_id,
                                                                std::string_view path) {
  auto found = finished_report(batch_id, device_id, path, look_refusals);
  if (!found) return found.failure();
  return offload::copied_recordings(*found->second);
}

Expected<offload::RecordingPart> OffloadBatches::read_copied(std::string_view batch_id,
                                                             std::string_view device_id,
                                                             std::string_view path, std::string_view file,
                                                             std::uint64_t offset, std::uint64_t length) {
  auto found = finished_report(batch_id, device_id, path, look_refusals);
  if (!found) return found.failure();
  return offload::read_copied_recording(*found->second, file, offset, length);
}

}  // namespace veltrana
