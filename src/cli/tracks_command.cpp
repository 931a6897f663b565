// `tracks`: what each file recorded, as the window's track reader (the page's own, tracks.js) reads it.

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "session.hpp"
#include "subcommands.hpp"
#include "support/file_io.hpp"
#include "support/system_error_text.hpp"
#include "support/translate.hpp"
#include "support/unique_fd.hpp"

namespace veltrana::cli::detail {
namespace {

// A day of 10 Hz NMEA is some 100 MiB; a file beyond this is no recording of one logger's trip, and
// reading it whole would take the memory of several.
constexpr std::uint64_t track_file_bound = 256ull * 1024 * 1024;

struct TrackFileBytes {
  std::string bytes;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // seconds since the epoch
};

Expected<TrackFileBytes> read_track_file(std::string_view path) {
  const std::string name(path);
  if (name.find('\0') != std::string::npos) return fail(_("The path holds a NUL character."));
  // O_NONBLOCK keeps a FIFO from holding the run; fstat then refuses it, and a device, which would
  // never end.
  const UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return fail(last_system_error_text());
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) return fail(last_system_error_text());
  if (S_ISDIR(status.st_mode)) return fail(system_error_text(EISDIR));
  if (!S_ISREG(status.st_mode)) return fail(_("It is not a plain file."));
  const auto too_large = [] {
    return fail(_("The file is larger than 256 MiB, more than a track file is read, so it was not read."));
  };
  if (static_cast<std::uint64_t>(status.st_size) > track_file_bound) return too_large();
  auto bytes = read_up_to(fd.get(), track_file_bound + 1, static_cast<std::size_t>(status.st_size));
  if (!bytes) return bytes.failure();
  if (bytes->size() > track_file_bound) return too_large();
  const std::uint64_t size = bytes->size();
  return TrackFileBytes{.bytes = std::move(bytes.value()), .size = size, .modified = status.st_mtime};
}

}  // namespace

int run_tracks(std::span<const std::string_view> arguments, Session& session) {
  constexpr OptionShape options[] = {{"--json"}};
  const Arguments read = read_arguments(arguments, options);
  if (!read.problem.empty()) return usage_error("tracks: " + read.problem);
  if (read.operands.empty()) return usage_error(_("tracks needs at least one FILE"));
  const Model* reader = session.track_reader();
  if (reader == nullptr) return failure(session.failure(), trouble);
  const bool json = read.has("--json");
  auto documents = nlohmann::ordered_json::array();
  int status = success;
  for (const auto path : read.operands) {
    auto file = read_track_file(path);
    std::string answer;
    if (file) {
      const std::string size = std::to_string(file->size);
      const std::string modified = std::to_string(file->modified);
      const std::string_view texts[] = {path, file->bytes, size, modified, json ? "json" : "lines"};
      auto summary = reader->call_text("trackSummary", texts);
      if (summary) {
        answer = std::move(summary.value());
      } else {
        file = summary.failure();
      }
    }
    if (!file) {
      std::fflush(stdout);
      write(stderr, escape_controls(path, Breaks::escaped) + ": " + file.error() + "\n");
      status = trouble;
      continue;
    }
    if (!json) {
      write(stdout, escape_controls(answer, Breaks::kept));
      continue;
    }
    auto document = nlohmann::ordered_json::parse(answer, nullptr, false);
    if (document.is_discarded()) {
      // TRANSLATORS: {path} is the file whose tracks were read.
      write(stderr, _("{path}: The track reader built into the program answered in an unknown shape.",
                      {{"path", escape_controls(path, Breaks::escaped)}}) +
                        "\n");
      status = trouble;
      continue;
    }
    documents.push_back(std::move(document));
  }
  if (json)
    write(stdout, documents.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
  return status;
}

}  // namespace veltrana::cli::detail
