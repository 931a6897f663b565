// Writing one configuration to N loggers, one after another by mount point (each write looks its path up
// again among the loggers), beside N single writes to a lone logger each, for 1, 3 and 8 tmpfs loggers.
// The loggers are real tmpfs mounts in a private mount namespace; no disk service answers, so each
// lookup is the mount-root scan the shipped host falls back on. Then the command line's `write --all`,
// as a whole run of the program, to 1, 4 and 8 FUSE loggers that each take 300 ms to flush CONFIG.TXT,
// as slow sticks and SD cards do: the loggers are independent devices, so 8 should take little more
// than 1.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/mount.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/fixtures.hpp"
#ifdef VELTRANA_FLEET_BENCH_PROGRAM
#include "cli/program_run.hpp"
#include "faultfs/fault_drive.hpp"
#endif
#include "volume/host_linux.hpp"
#include "volume/volume_service.hpp"

namespace {

namespace fs = std::filesystem;
using veltrana::fixtures::ScratchDir;
namespace volume = veltrana::volume;

const std::string config_text =
    "[GNSS]\nRATE_HZ=10\nCONSTELLATIONS=GPS+GAL\n[IMU]\nRATE_HZ=100\n[LOG]\nFORMAT=CSV\nSPLIT_MIN=60\n";

// `count` loggers, each a tmpfs of its own: under one mount root (as a hub shows them) or each under a
// root of its own (as one logger at a time does).
class Loggers {
 public:
  Loggers(int count, bool one_root) : scratch_(ScratchDir::Kind::tmpfs) {
    for (int i = 0; i < count; ++i) {
      const fs::path root = scratch_.path() / (one_root ? std::string("media") : "media" + std::to_string(i));
      // The names a desktop gives loggers of one label: R-7350, then R-73501... which the mount-root scan
      // does not take for the label; spaces around the name it does.
      const fs::path mount_point =
          root / (std::string(static_cast<std::size_t>(one_root ? i : 0), ' ') + "R-7350");
      scratch_.mount_tmpfs(mount_point, "size=1m");
      mount_points_.push_back(mount_point);
      if (one_root && i == 0) hosts_.push_back(volume::linux_host({root}));
      if (!one_root) hosts_.push_back(volume::linux_host({root}));
    }
  }
  const std::vector<fs::path>& mount_points() const { return mount_points_; }
  const std::vector<volume::VolumeHost>& hosts() const { return hosts_; }

 private:
  ScratchDir scratch_;
  std::vector<fs::path> mount_points_;
  std::vector<volume::VolumeHost> hosts_;
};

// N loggers on one hub, written in turn by their mount points.
void write_to_each_logger(benchmark::State& state) {
  const Loggers loggers(static_cast<int>(state.range(0)), true);
  const volume::VolumeHost& host = loggers.hosts().front();
  for (auto _ : state) {
    for (const fs::path& mount_point : loggers.mount_points()) {
      if (!volume::write_config_to_drive("r7350", mount_point.string(), config_text, host)) {
        state.SkipWithError("a write failed");
        return;
      }
    }
  }
  state.counters["loggers"] = static_cast<double>(state.range(0));
}

// The same N writes as N single writes, each to the one logger its host sees.
void single_write_each(benchmark::State& state) {
  const Loggers loggers(static_cast<int>(state.range(0)), false);
  for (auto _ : state) {
    for (const volume::VolumeHost& host : loggers.hosts()) {
      if (!volume::write_config_to_device("r7350", config_text, host)) {
        state.SkipWithError("a write failed");
        return;
      }
    }
  }
  state.counters["loggers"] = static_cast<double>(state.range(0));
}

#ifdef VELTRANA_FLEET_BENCH_PROGRAM
// What a slow stick takes to flush a file.
constexpr std::chrono::milliseconds slow_flush{300};

// `write --default --all --yes` by the program, to N FUSE loggers under /media (a tmpfs of this
// namespace), each holding its flush of CONFIG.TXT for slow_flush.
void write_all_to_slow_loggers(benchmark::State& state) {
  if (const auto& problem = veltrana::faultfs::FaultDrive::why_unavailable()) {
    state.SkipWithError(("no FUSE drive here: " + *problem).c_str());
    return;
  }
  const fs::path media = "/media";
  if (::mount("tmpfs", media.c_str(), "tmpfs", 0, "size=4m") != 0) {
    state.SkipWithError("cannot mount a tmpfs on /media");
    return;
  }
  {
    const veltrana::fixtures::TempHome home;
    const ScratchDir scratch;
    std::vector<std::unique_ptr<veltrana::faultfs::FaultDrive>> loggers;
    for (int i = 0; i < state.range(0); ++i) {
      const fs::path backing = scratch.path() / ("backing" + std::to_string(i));
      const fs::path mount_point = media / (std::string(static_cast<std::size_t>(i), ' ') + "R-7350");
      fs::create_directories(backing);
      fs::create_directories(mount_point);
      loggers.push_back(std::make_unique<veltrana::faultfs::FaultDrive>(
          backing, mount_point,
          std::vector{
              veltrana::faultfs::Rule::slow(veltrana::faultfs::Op::fsync, "CONFIG.TXT.tmp", slow_flush)}));
    }
    for (auto _ : state) {
      const auto run =
          veltrana::testing::run_program(scratch.path(), {"write", "--default", "--all", "--yes"},
                                         {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"});
      if (run.status != 0) {
        state.SkipWithError(("the write failed: " + run.err).c_str());
        break;
      }
    }
  }
  ::umount2(media.c_str(), MNT_DETACH);
  state.counters["loggers"] = static_cast<double>(state.range(0));
}
#endif

}  // namespace

#ifdef VELTRANA_FLEET_BENCH_PROGRAM
BENCHMARK(write_all_to_slow_loggers)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
BENCHMARK(write_to_each_logger)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(single_write_each)->Arg(1)->Arg(3)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  if (const auto& problem = veltrana::fixtures::enter_private_mount_namespace()) {
    std::fprintf(stderr, "fleet_write_bench needs a private mount namespace for its tmpfs loggers: %s\n",
                 problem->c_str());
    return 1;
  }
  // No disk service answers here: the loggers are tmpfs mounts, which only the mount-root scan finds.
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/veltrana-fleet-bench", 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
