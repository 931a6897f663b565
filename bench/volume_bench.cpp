// find_device_volume over a mount root of 50 entries, one of them the logger's drive, beside a baseline
// that makes the same system calls (one listing, one stat) and nothing else.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "volume/host_linux.hpp"
#include "volume/volume_service.hpp"

namespace {

namespace fs = std::filesystem;

class MountRoot {
 public:
  explicit MountRoot(int entries) {
    std::string pattern = (fs::temp_directory_path() / "volume_bench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    for (int i = 1; i < entries; ++i) fs::create_directory(path_ / ("Volume " + std::to_string(i)));
    fs::create_directory(path_ / "R-7350");
  }
  MountRoot(const MountRoot&) = delete;
  MountRoot& operator=(const MountRoot&) = delete;
  ~MountRoot() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void find_device_volume_50(benchmark::State& state) {
  const MountRoot root(50);
  // The listing and matching alone: the folders here are plain ones, which Linux's rule would not count
  // as drives without a mount on each.
  veltrana::volume::Host linux = veltrana::volume::linux_host({root.path()});
  linux.drive_rule = veltrana::volume::DriveRule::any_directory;
  const veltrana::volume::VolumeHost host = linux;
  for (auto _ : state) {
    auto info = veltrana::volume::find_device_volume("r7350", host);
    if (!info || !info->present) {
      state.SkipWithError("the drive was not found");
      break;
    }
    benchmark::DoNotOptimize(info);
  }
}

void baseline_listing_and_stat_50(benchmark::State& state) {
  const MountRoot root(50);
  const fs::path drive = root.path() / "R-7350";
  for (auto _ : state) {
    DIR* dir = ::opendir(root.path().c_str());
    int entries = 0;
    while (const dirent* entry = ::readdir(dir)) {
      benchmark::DoNotOptimize(entry);
      ++entries;
    }
    ::closedir(dir);
    struct stat status {};
    benchmark::DoNotOptimize(::stat(drive.c_str(), &status));
    benchmark::DoNotOptimize(entries);
  }
}

}  // namespace

BENCHMARK(find_device_volume_50);
BENCHMARK(baseline_listing_and_stat_50);
BENCHMARK_MAIN();
