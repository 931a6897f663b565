// Start-up benchmark: starts a program again and again with a fresh HOME and measures
//   - the time from exec until its page has sent its first commands: the first profile listing, sent in
//     the same start-up tick as get_host_os, creates the profile folder under HOME, which is polled for;
//   - the resident memory of its whole process tree (the program, WebKit's web and network processes)
//     once it has sat idle for a while after start;
//   - the CPU time its process tree uses while idle (the page polls for the drive every 1500 ms), over
//     60 s by default. A web page's script engine collects its garbage in a cycle of its own: with the
//     poll, a full collection every 20-25 s, each a burst of several ms. A window of 10 s holds one such
//     burst or none depending on where it falls, and the bare window's own bursts make its figure move
//     by a third from run to run, so a short window measures the phase of a cycle, not the idle cost.
// Each program is measured beside the bare WebKitGTK window of startup_baseline; the runs alternate so that
// load from elsewhere on the machine falls on both alike. Prints a table of medians; asserts nothing.
//
//   startup_bench [--runs N] [--idle-seconds S] [--cpu-seconds S] LABEL=PROGRAM ...
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct Subject {
  std::string label;
  std::string program;
};

struct Sample {
  double startup_ms = 0;
  double rss_mib = 0;
  double pss_mib = 0;
  double idle_cpu_percent = 0;
  std::size_t processes = 0;
};

struct Options {
  int runs = 5;
  int idle_seconds = 10;
  int cpu_seconds = 60;
  std::vector<Subject> subjects;
};

// A temporary HOME, removed with everything in it.
class TempHome {
 public:
  TempHome() {
    std::string pattern = (fs::temp_directory_path() / "veltrana-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  ~TempHome() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A started program; ends it (SIGTERM, then SIGKILL for the whole tree) when it goes out of scope.
class Child {
 public:
  Child(const std::string& program, const std::vector<std::string>& environment) {
    std::vector<char*> env;
    for (const auto& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int error = ::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, env.data());
    if (error != 0) throw std::runtime_error(program + ": cannot start: " + std::strerror(error));
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() { stop(); }

  pid_t pid() const { return pid_; }
  bool running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    return true;
  }

  void stop();

 private:
  pid_t pid_ = -1;
};

std::map<pid_t, pid_t> parent_table() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    fields >> state >> ppid;
    parents[std::stoi(name)] = ppid;
  }
  return parents;
}

// The process and all its descendants.
std::vector<pid_t> process_tree(pid_t root) {
  const auto parents = parent_table();
  std::vector<pid_t> tree{root};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (const auto& [pid, ppid] : parents) {
      if (ppid == tree[i]) tree.push_back(pid);
    }
  }
  return tree;
}

void Child::stop() {
  if (!running()) return;
  const auto tree = process_tree(pid_);
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (running() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (const pid_t pid : tree) ::kill(pid, SIGKILL);
  if (pid_ > 0) {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
}

// A field of /proc/<pid>/status or smaps_rollup, in KiB ("VmRSS:", "Pss:").
long kib_field(const fs::path& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
  }
  return 0;
}

// The CPU time one process has used so far, threads that have ended included, in nanoseconds. The
// process's own CPU clock counts to the nanosecond; utime and stime in /proc/<pid>/stat count in clock
// ticks of 10 ms, too coarse for an idle window that uses a few milliseconds a second.
long long cpu_nanoseconds(pid_t pid) {
  clockid_t clock{};
  if (::clock_getcpuclockid(pid, &clock) != 0) return 0;
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) return 0;
  return static_cast<long long>(used.tv_sec) * 1'000'000'000LL + used.tv_nsec;
}

std::map<pid_t, long long> tree_cpu(pid_t root) {
  std::map<pid_t, long long> used;
  for (const pid_t pid : process_tree(root)) used[pid] = cpu_nanoseconds(pid);
  return used;
}

std::vector<std::string> environment_for(const fs::path& home) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    if (name == "HOME" || name == "USERPROFILE" || name.rfind("XDG_", 0) == 0) continue;
    env.push_back(text);
  }
  env.push_back("HOME=" + home.string());
  env.push_back("GSETTINGS_BACKEND=memory");
  return env;
}

std::optional<Sample> measure(const Subject& subject, const Options& options) {
  TempHome home;
  const fs::path marker = home.path() / "Library/Application Support/VeltranaConfig/profiles/r7350";
  const auto env = environment_for(home.path());

  const auto started = Clock::now();
  Child child(subject.program, env);
  Sample sample;
  for (;;) {
    struct stat info {};
    if (::stat(marker.c_str(), &info) == 0) break;
    if (!child.running()) {
      std::cerr << subject.label << ": ended before its page sent a command\n";
      return std::nullopt;
    }
    if (Clock::now() - started > std::chrono::seconds(60)) {
      std::cerr << subject.label << ": no command within 60 s\n";
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  sample.startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();

  std::this_thread::sleep_until(started + std::chrono::seconds(options.idle_seconds));
  const auto tree = process_tree(child.pid());
  sample.processes = tree.size();
  for (const pid_t pid : tree) {
    const fs::path proc = "/proc/" + std::to_string(pid);
    sample.rss_mib += static_cast<double>(kib_field(proc / "status", "VmRSS:")) / 1024.0;
    sample.pss_mib += static_cast<double>(kib_field(proc / "smaps_rollup", "Pss:")) / 1024.0;
  }

  const auto before = tree_cpu(child.pid());
  const auto cpu_started = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(options.cpu_seconds));
  const auto after = tree_cpu(child.pid());
  const double seconds = std::chrono::duration<double>(Clock::now() - cpu_started).count();
  long long used = 0;
  for (const auto& [pid, nanoseconds] : after) {
    const auto earlier = before.find(pid);
    used += nanoseconds - (earlier == before.end() ? 0 : earlier->second);
  }
  sample.idle_cpu_percent = 100.0 * static_cast<double>(used) / 1e9 / seconds;
  return sample;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Summary {
  double startup_ms, rss_mib, pss_mib, idle_cpu_percent, processes;
  double startup_min, startup_max;
  std::size_t runs;
};

Summary summarise(const std::vector<Sample>& samples) {
  std::vector<double> startup, rss, pss, cpu, processes;
  for (const auto& sample : samples) {
    startup.push_back(sample.startup_ms);
    rss.push_back(sample.rss_mib);
    pss.push_back(sample.pss_mib);
    cpu.push_back(sample.idle_cpu_percent);
    processes.push_back(static_cast<double>(sample.processes));
  }
  return Summary{median(startup),
                 median(rss),
                 median(pss),
                 median(cpu),
                 median(processes),
                 startup.empty() ? 0 : *std::min_element(startup.begin(), startup.end()),
                 startup.empty() ? 0 : *std::max_element(startup.begin(), startup.end()),
                 samples.size()};
}

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    auto number = [&](int& target) {
      if (i + 1 >= argc) return false;
      target = std::atoi(argv[++i]);
      return target > 0;
    };
    if (argument == "--runs") {
      if (!number(options.runs)) return std::nullopt;
    } else if (argument == "--idle-seconds") {
      if (!number(options.idle_seconds)) return std::nullopt;
    } else if (argument == "--cpu-seconds") {
      if (!number(options.cpu_seconds)) return std::nullopt;
    } else if (const auto equals = argument.find('='); equals != std::string::npos && equals > 0) {
      options.subjects.push_back({argument.substr(0, equals), argument.substr(equals + 1)});
    } else {
      return std::nullopt;
    }
  }
  if (options.subjects.empty()) return std::nullopt;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const auto options = parse(argc, argv);
  if (!options) {
    std::cerr << "usage: startup_bench [--runs N] [--idle-seconds S] [--cpu-seconds S] LABEL=PROGRAM ...\n";
    return 2;
  }
  try {
    std::vector<std::vector<Sample>> samples(options->subjects.size());
    for (int run = 1; run <= options->runs; ++run) {
      for (std::size_t s = 0; s < options->subjects.size(); ++s) {
        const auto& subject = options->subjects[s];
        if (auto sample = measure(subject, *options)) {
          std::cerr << "run " << run << "/" << options->runs << " " << subject.label << ": "
                    << static_cast<long>(sample->startup_ms) << " ms, " << static_cast<long>(sample->rss_mib)
                    << " MiB RSS, " << sample->idle_cpu_percent << " % CPU\n";
          samples[s].push_back(*sample);
        }
      }
    }

    std::vector<Summary> summaries;
    for (const auto& subject_samples : samples) summaries.push_back(summarise(subject_samples));
    std::printf("\nmedians of %d runs; memory %d s after exec, idle CPU over the %d s after that\n\n",
                options->runs, options->idle_seconds, options->cpu_seconds);
    std::printf("%-28s %5s %12s %17s %10s %10s %6s %10s\n", "program", "runs", "startup ms", "(min-max)",
                "RSS MiB", "PSS MiB", "procs", "idle CPU %");
    for (std::size_t s = 0; s < summaries.size(); ++s) {
      const auto& summary = summaries[s];
      char range[64];
      std::snprintf(range, sizeof range, "(%.0f-%.0f)", summary.startup_min, summary.startup_max);
      std::printf("%-28s %5zu %12.0f %17s %10.1f %10.1f %6.0f %10.3f\n", options->subjects[s].label.c_str(),
                  summary.runs, summary.startup_ms, range, summary.rss_mib, summary.pss_mib,
                  summary.processes, summary.idle_cpu_percent);
    }
    const auto& base = summaries.front();
    for (std::size_t s = 1; s < summaries.size(); ++s) {
      const auto& summary = summaries[s];
      if (base.startup_ms <= 0 || base.rss_mib <= 0 || base.pss_mib <= 0 || base.idle_cpu_percent <= 0)
        continue;
      std::printf("%-28s %5s %12.2f %17s %10.2f %10.2f %6s %10.2f\n",
                  (options->subjects[s].label + " / " + options->subjects[0].label).c_str(), "",
                  summary.startup_ms / base.startup_ms, "", summary.rss_mib / base.rss_mib,
                  summary.pss_mib / base.pss_mib, "", summary.idle_cpu_percent / base.idle_cpu_percent);
    }
    std::printf(
        "\ntargets: start-up within 1.15x of the baseline, idle memory within 1.10x, idle CPU within 1.2x\n");
  } catch (const std::exception& error) {
    std::cerr << "startup_bench: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
