// The copy of the loggers' recordings: 1 and 4 tmpfs loggers of 50 MB each copied at once (the pool
// should keep 4 near the time of 1), and one logger's throughput beside `cp` followed by `sha256sum` of
// the same files, which does less (one read back, no flush, no manifest). Real tmpfs mounts in a private
// mount namespace; figures only, nothing asserted.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/fixtures.hpp"
#include "offload/offload.hpp"
#include "volume/host_linux.hpp"

namespace {

namespace fs = std::filesystem;
using veltrana::fixtures::ScratchDir;
namespace offload = veltrana::offload;
namespace volume = veltrana::volume;

constexpr std::size_t files_per_logger = 10;
constexpr std::size_t file_size = 5 << 20;  // 10 files of 5 MiB: 50 MiB a logger

class Fleet {
 public:
  explicit Fleet(int count) : scratch_(ScratchDir::Kind::tmpfs) {
    std::string bytes(file_size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    for (int i = 0; i < count; ++i) {
      const fs::path root = scratch_.path() / ("media" + std::to_string(i));
      const fs::path mount_point = root / "R-7350";
      scratch_.mount_tmpfs(mount_point, "size=64m");
      fs::create_directories(mount_point / "DATA");
      for (std::size_t f = 0; f < files_per_logger; ++f) {
        veltrana::fixtures::write_file(mount_point / "DATA" / ("track" + std::to_string(f) + ".bin"), bytes);
      }
      roots_.push_back(root);
      sources_.push_back({mount_point.string(), "logger " + std::to_string(i)});
    }
    destination_ = scratch_.path() / "backup";
    scratch_.mount_tmpfs(destination_, "size=" + std::to_string(64 * count + 16) + "m");
  }
  const std::vector<offload::LoggerSource>& sources() const { return sources_; }
  volume::VolumeHost host() const { return volume::linux_host(roots_); }
  const fs::path& destination() const { return destination_; }
  void empty_destination() const {
    for (const auto& entry : fs::directory_iterator(destination_)) fs::remove_all(entry.path());
  }

 private:
  ScratchDir scratch_;
  std::vector<fs::path> roots_;
  std::vector<offload::LoggerSource> sources_;
  fs::path destination_;
};

void copy_loggers_at_once(benchmark::State& state) {
  const Fleet fleet(static_cast<int>(state.range(0)));
  const auto host = fleet.host();
  const offload::CancelToken never;
  for (auto _ : state) {
    state.PauseTiming();
    fleet.empty_destination();
    state.ResumeTiming();
    const offload::Options options{"r7350", fleet.destination(), std::chrono::sys_seconds{}, false, 4};
    auto reports = offload::copy_loggers(fleet.sources(), options, host, nullptr, never);
    benchmark::DoNotOptimize(reports);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * files_per_logger * file_size);
}

// What a person does by hand: copy the folder, then hash the copies.
void cp_then_sha256sum(benchmark::State& state) {
  const Fleet fleet(1);
  const std::string from = fleet.sources().front().mount_point + "/DATA";
  const std::string to = (fleet.destination() / "DATA").string();
  for (auto _ : state) {
    state.PauseTiming();
    fleet.empty_destination();
    state.ResumeTiming();
    const std::string command = "cp -r '" + from + "' '" + to + "' && sha256sum '" + to + "'/* > /dev/null";
    if (std::system(command.c_str()) != 0) state.SkipWithError("cp or sha256sum failed");
  }
  state.SetBytesProcessed(state.iterations() * files_per_logger * file_size);
}

BENCHMARK(copy_loggers_at_once)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(cp_then_sha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  if (const auto& problem = veltrana::fixtures::enter_private_mount_namespace()) {
    std::fprintf(stderr, "offload_bench needs a private mount namespace for its tmpfs loggers: %s\n",
                 problem->c_str());
    return 1;
  }
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/veltrana-offload-bench", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
