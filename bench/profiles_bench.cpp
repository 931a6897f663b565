// list_profiles over 10 to 50,000 stored profiles, beside a baseline that makes the same system calls
// (one directory listing, one stat per text file, one open and read per meta file) and does nothing
// else. Compare the two at each size; the listing should stay within 1.5x of the baseline and grow
// linearly (see the BigO lines). Each size's folder is written once and shared by both benchmarks, as
// writing 100,000 files takes longer than listing them.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "lib/dispatch_command.hpp"
#include "profiles/profile_store.hpp"
#include "shell/bridge_protocol.hpp"

namespace {

// A temporary HOME holding `count` profiles with meta files, as the store writes them.
class BenchHome {
 public:
  explicit BenchHome(int count) {
    std::string pattern = "/tmp/profiles-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    use();
    folder_ = veltrana::profiles::profiles_root("r7350").value();
    for (int i = 0; i < count; ++i) {
      char id[48];
      std::snprintf(id, sizeof id, "config-route-%04d-1700000000", (i * 7919) % count);
      // Every tenth name is not plain ASCII, as with names like "Étape" or "Route – Nord".
      const std::string name = (i % 10 == 0 ? "\xC3\x89tape " : "Route ") + std::to_string(i);
      write(std::string(id) + ".txt", "[SETTINGS]\nTimeZone=+01:00\nLogInterval=1\n");
      write(std::string(id) + ".meta.json", "{\"displayName\":\"" + name + "\"}");
    }
  }
  BenchHome(const BenchHome&) = delete;
  BenchHome& operator=(const BenchHome&) = delete;
  ~BenchHome() {
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  const std::string& folder() const { return folder_; }
  void use() const { ::setenv("HOME", path_.c_str(), 1); }

 private:
  void write(const std::string& name, std::string_view bytes) {
    std::ofstream(folder_ + "/" + name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
  }
  std::string path_;
  std::string folder_;
};

// The home with `count` profiles, made on first use and removed when the program ends; HOME points at it.
const BenchHome& home_with(int count) {
  static std::map<int, std::unique_ptr<BenchHome>> homes;
  auto& home = homes[count];
  if (!home) home = std::make_unique<BenchHome>(count);
  home->use();
  return *home;
}

void list_profiles(benchmark::State& state) {
  home_with(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto listed = veltrana::profiles::list_profiles("r7350");
    if (!listed || listed->size() != static_cast<std::size_t>(state.range(0))) std::abort();
    benchmark::DoNotOptimize(listed);
  }
  state.SetComplexityN(state.range(0));
}

// The same system calls and nothing else: no names, no JSON, no sorting. The folder is still created
// (mkdir of an existing folder) as every operation of the store does.
void same_system_calls(benchmark::State& state) {
  const std::string& folder = home_with(static_cast<int>(state.range(0))).folder();
  char buffer[8192];
  for (auto _ : state) {
    std::size_t bytes = 0;
    ::mkdir(folder.c_str(), 0777);
    DIR* dir = ::opendir(folder.c_str());
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() < 5 || !name.ends_with(".txt")) continue;
      struct stat status {};
      ::fstatat(fd, entry->d_name, &status, 0);
      const std::string meta = std::string(name.substr(0, name.size() - 4)) + ".meta.json";
      const int meta_fd = ::openat(fd, meta.c_str(), O_RDONLY | O_CLOEXEC);
      ssize_t count = 0;
      while ((count = ::read(meta_fd, buffer, sizeof buffer)) > 0) bytes += static_cast<std::size_t>(count);
      ::close(meta_fd);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(bytes);
  }
  state.SetComplexityN(state.range(0));
}

// The whole native answer to the page's list_profiles: the listing, its JSON records and the reply's
// envelope text, as the web view receives it. What it adds to list_profiles is the cost of the reply.
void list_profiles_reply(benchmark::State& state) {
  home_with(static_cast<int>(state.range(0)));
  const veltrana::CommandRequest request{"list_profiles", nlohmann::json{{"deviceId", "r7350"}}};
  const veltrana::volume::VolumeHost host = veltrana::volume::this_host();
  for (auto _ : state) {
    std::string text;
    const veltrana::ReplyChannel channel = [&text](veltrana::CommandReply reply) {
      text = veltrana::shell::reply_envelope(reply);
    };
    if (!veltrana::dispatch_command(request, channel, host) || text.empty()) std::abort();
    benchmark::DoNotOptimize(text);
  }
  state.SetComplexityN(state.range(0));
}

// The listing and its baseline at the same folder sizes, so their rows compare line by line.
void folder_sizes(benchmark::internal::Benchmark* bench) {
  for (const int profiles : {10, 100, 1000, 10000, 50000}) bench->Arg(profiles);
  bench->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}

BENCHMARK(list_profiles)->Apply(folder_sizes);
BENCHMARK(same_system_calls)->Apply(folder_sizes);
BENCHMARK(list_profiles_reply)->Apply(folder_sizes);

}  // namespace

BENCHMARK_MAIN();
