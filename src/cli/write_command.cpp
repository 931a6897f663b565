// `write`: the settings checked by the page's model, then written as the window writes them, to the one
// logger or to every mounted logger at once, with a receipt of every write for the history.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "profiles/profile_store.hpp"
#include "receipts/receipt_store.hpp"
#include "recorded_write/recorded_write.hpp"
#include "subcommands.hpp"
#include "support/translate.hpp"
#include "volume/volume_service.hpp"

namespace veltrana::cli::detail {
namespace {

// What is written and the profile its receipt names.
struct Source {
  std::string name;  // how the messages name it: the file, the profile, "Default"
  std::string text;
  receipts::ProfileReference profile;
};

Expected<Source> chosen_source(std::string_view device_id, ProfileChoice choice, const Model& model) {
  auto info = chosen_profile(device_id, choice, model, "--profile-id");
  if (!info) return info.failure();
  auto text = profile_text(device_id, info.value(), model);
  if (!text) return text.failure();
  return Source{info->display_name, std::move(text.value()), {info->id, info->display_name, info->built_in}};
}

Expected<Source> read_source(std::string_view device_id, const Arguments& arguments, const Model& model) {
  if (arguments.has("--default")) {
    auto text = model.default_text();
    if (!text) return text.failure();
    return Source{"Default", std::move(text.value()), {"default", "Default", true}};
  }
  if (const auto name = arguments.value("--profile")) return chosen_source(device_id, {*name, false}, model);
  if (const auto id = arguments.value("--profile-id")) return chosen_source(device_id, {*id, true}, model);
  const std::string_view path = arguments.operands.front();
  auto text = profiles::read_text_file(path);
  if (!text) return fail(std::string(path) + ": " + text.error());
  const std::string file_name = std::filesystem::path(path).filename().string();
  return Source{std::string(path), std::move(text.value()), {"", file_name, false}};
}

bool confirmed(std::size_t loggers) {
  // TRANSLATORS: the question before a write; the answer is read as y or yes, so [y/N] stays as it is.
  write(stderr, P_("Write CONFIG.TXT to {count} logger(s)? [y/N] ",
                   "Write CONFIG.TXT to {count} logger(s)? [y/N] ", loggers));
  std::fflush(stderr);
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

struct Outcome {
  bool all_written = true;
};

// How long one logger's write may take. CONFIG.TXT is a few kilobytes, which even a slow stick flushes in
// a second or two; a logger that stopped answering (a drive stuck in its flush) would otherwise hold the
// run for ever, and with it every logger after it.
constexpr std::chrono::seconds logger_bound{20};

Failure stopped_answering() {
  return fail(
      P_("The logger stopped answering: the write did not finish within {count} second, so CONFIG.TXT "
         "there is the old one or the new one.",
         "The logger stopped answering: the write did not finish within {count} seconds, so CONFIG.TXT "
         "there is the old one or the new one.",
         static_cast<unsigned long>(logger_bound.count())));
}

// Runs one logger's write on a thread of its own and waits for it up to logger_bound, as the window
// waits for its drive lane when it closes. Past the bound the write counts as failed and its thread is
// left to end on its own: one stuck in the kernel on a drive that stopped answering cannot be ended from
// user space. CONFIG.TXT is replaced in one step, so the logger holds the old file or the new one.
template <typename Write>
auto within_logger_bound(Write write) -> decltype(write()) {
  using Result = decltype(write());
  struct Shared {
    std::mutex mutex;
    std::condition_variable finished;
    std::optional<Result> result;
  };
  auto shared = std::make_shared<Shared>();
  std::thread([shared, write = std::move(write)] {
    Result result = write();
    const std::lock_guard lock(shared->mutex);
    shared->result = std::move(result);
    shared->finished.notify_all();
  }).detach();
  std::unique_lock lock(shared->mutex);
  if (!shared->finished.wait_for(lock, logger_bound, [&] { return shared->result.has_value(); })) {
    return stopped_answering();
  }
  return std::move(*shared->result);
}

// The loggers are independent devices, each flushed by the kernel on its own, so their writes run at
// once: at most max_writers at a time, each held to logger_bound as within_logger_bound holds one. The
// answer is a wait for the result of the logger at an index, so that the lines come in the listing's
// order as soon as each is known. A writer past its bound is given up on and another takes its place,
// so loggers that stopped answering never keep the rest from being written.
constexpr std::size_t max_writers = 8;

template <typename WriteOf>
auto for_each_logger_at_once(std::size_t loggers, WriteOf write_of) {
  using Write = decltype(write_of(std::size_t{}));
  using Result = decltype(std::declval<Write>()());
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Write> writes;
    std::size_t next = 0;
    std::vector<std::optional<std::chrono::steady_clock::time_point>> started;
    std::vector<std::optional<Result>> results;
  };
  auto shared = std::make_shared<Shared>();
  for (std::size_t logger = 0; logger < loggers; ++logger) shared->writes.push_back(write_of(logger));
  shared->started.resize(loggers);
  shared->results.resize(loggers);
  const auto start_writer = [shared] {
    std::thread([shared] {
      std::unique_lock lock(shared->mutex);
      while (shared->next < shared->writes.size()) {
        const std::size_t logger = shared->next++;
        shared->started[logger] = std::chrono::steady_clock::now();
        shared->changed.notify_all();
        lock.unlock();
        Result result = shared->writes[logger]();
        lock.lock();
        // A result past the bound has been given up on and reported already.
        if (!shared->results[logger]) shared->results[logger] = std::move(result);
        shared->changed.notify_all();
      }
    }).detach();
  };
  for (std::size_t writer = 0; writer < std::min(loggers, max_writers); ++writer) start_writer();
  return [shared, start_writer](std::size_t logger) -> Result {
    std::unique_lock lock(shared->mutex);
    shared->changed.wait(lock, [&] { return shared->started[logger] || shared->results[logger]; });
    const auto deadline = *shared->started[logger] + logger_bound;
    if (!shared->changed.wait_until(lock, deadline, [&] { return shared->results[logger].has_value(); })) {
      shared->results[logger] = stopped_answering();
      lock.unlock();
      start_writer();
      lock.lock();
    }
    return *shared->results[logger];
  };
}

// The write's line; the receipt was kept by the write itself, or the line says that it could not be.
void report(std::string_view path, const Expected<recorded_write::RecordedWrite>& written, Outcome& outcome) {
  if (!written) {
    outcome.all_written = false;
    std::fflush(stdout);
    write(stderr, std::string(path) + ": failed: " + written.error() + "\n");
    return;
  }
  write(stdout, std::string(path) + ": written\n");
  std::fflush(stdout);
  if (const auto& receipt = written->receipt; !receipt) {
    // TRANSLATORS: {path} is the logger's mount point; {error} why the receipt of the write was not kept.
    write(stderr, _("{path}: written, but its receipt could not be kept: {error}",
                    {{"path", path}, {"error", receipt.error()}}) +
                      "\n");
  }
}

}  // namespace

int run_write(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {
      {"--profile", true}, {"--profile-id", true}, {"--default"}, {"--all"}, {"--yes"}, {"--force"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("write: " + read.problem);
  const std::size_t sources = read.operands.size() + (read.has("--profile") ? 1 : 0) +
                              (read.has("--profile-id") ? 1 : 0) + (read.has("--default") ? 1 : 0);
  if (sources != 1) {
    return usage_error(_("write needs exactly one of FILE, --profile NAME, --profile-id ID and --default"));
  }
  const bool ask = !read.has("--yes");
  if (ask && ::isatty(STDIN_FILENO) != 1) {
    return failure(_("write: there is no terminal to ask on; add --yes to write without asking."), trouble);
  }
  const Model* model = session.model();
  if (model == nullptr) return failure(session.failure(), trouble);
  auto source = read_source(session.device().id, read, *model);
  if (!source) return failure(source.error(), trouble);
  auto checked = model->check(source->text);
  if (!checked) return failure(checked.error(), trouble);
  // TRANSLATORS: {file} is the file, or the profile, whose settings were to be written.
  constexpr Refusals refusals{
      N_("write: {file} is not a configuration, so nothing was written; add --force to "
         "take it anyway, as the default settings."),
      N_("write: the settings are invalid, so nothing was written.")};
  if (const auto refused = refusal(source->name, checked.value(), read.has("--force"), refusals)) {
    return *refused;
  }
  auto text = model->format(source->text);
  if (!text) return failure(text.error(), trouble);
  source->text = std::move(text.value());

  const volume::VolumeHost& host = session.host();
  const Device& device = session.device();
  const std::string_view device_id = device.id;
  Outcome outcome;
  if (!read.has("--all")) {
    // Several mounted loggers are a fleet to write to, not a mistake to unplug: the refusal points at
    // the write to all, as the window's reason beside its Write does.
    auto listed = volume::list_device_drives(device_id, host);
    if (!listed) return failure(listed.error(), invalid);
    const auto mounted = std::ranges::count_if(
        listed.value(), [](const volume::DriveRecord& record) { return record.mounted && record.path; });
    if (mounted > 1) {
      // TRANSLATORS: {label} is the logger's drive label (R-7350).
      return failure(_("Several {label} are connected: use write --all, or connect one at a time.",
                       {{"label", device.label}}),
                     invalid);
    }
    // The window's own command, and so its refusals: none found, several found.
    auto found = volume::find_device_volume(device_id, host);
    if (!found) return failure(found.error(), invalid);
    if (found->present && ask && !confirmed(1)) return failure(_("write: nothing was written."), invalid);
    const auto written = within_logger_bound(
        [device_id = std::string(device_id), text = source->text, profile = source->profile, host] {
          return recorded_write::write_config_to_device(device_id, text, profile, host);
        });
    if (!written) return failure(written.error(), invalid);
    report(written->mount_point.value_or(std::string(device.label)), written, outcome);
    return outcome.all_written ? success : invalid;
  }
  auto drives = volume::list_device_drives(device_id, host);
  if (!drives) return failure(drives.error(), invalid);
  std::vector<std::string> paths;
  for (const auto& record : drives.value())
    if (record.mounted && record.path) paths.push_back(*record.path);
  if (paths.empty()) {
    // TRANSLATORS: {label} is the logger's drive label (R-7350).
    return failure(_("No {label} is mounted. Plug it in and wait until it appears, then try again.",
                     {{"label", device.label}}),
                   invalid);
  }
  if (ask && !confirmed(paths.size())) return failure(_("write: nothing was written."), invalid);
  const auto written = for_each_logger_at_once(paths.size(), [&](std::size_t logger) {
    return [device_id = std::string(device_id), path = paths[logger], text = source->text,
            profile = source->profile,
            host] { return recorded_write::write_config_to_drive(device_id, path, text, profile, host); };
  });
  for (std::size_t logger = 0; logger < paths.size(); ++logger)
    report(paths[logger], written(logger), outcome);
  return outcome.all_written ? success : invalid;
}

}  // namespace veltrana::cli::detail
