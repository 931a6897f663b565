// The command line's figures, as process times: `check` on one file beside `cat` of the same file plus
// a bare JavaScriptCore context start, and `status` with one tmpfs logger. Each figure is the median
// wall time of whole runs (spawn to exit), with the 10th to 90th percentile beside it. cat, the bare
// context and check run in turn, round after round, so that load from elsewhere on the machine falls
// on all three alike; the ratio is also taken per round, and its spread printed. The logger is a tmpfs under
// /media in a private mount namespace, and the program gets no system bus, so it finds the logger in the
// mount roots.
//
//   ./build/release/bench/command_line/command_line_bench [runs]     (root, or a user namespace)
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/fixtures.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace fixtures = veltrana::fixtures;
using Clock = std::chrono::steady_clock;

// A settings file of the size people keep: every setting set, with a comment.
constexpr std::string_view settings_text =
    "; field campaign, loggers A-H\n[SETTINGS]\nTimeZone=+01:00\nFormat=CSV\nFusion=ALL\nLogMode=5s\n"
    "SpeedMask=OFF\nOneTrackPerDay=ON\nMotionDetectionMode=M\n[SCHEDULE]\nSchedule=OFF\n";

struct Run {
  std::vector<std::string> arguments;  // the first is the program's path
  std::vector<std::string> extra_environment;
};

// One run's wall time in milliseconds, its output thrown away; a run that fails stops the benchmark,
// since its time would say nothing.
double time_run(const Run& run) {
  std::vector<char*> argv;
  for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  environment.insert(environment.end(), run.extra_environment.begin(), run.extra_environment.end());
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s did not run to a clean end\n", run.arguments.front().c_str());
    std::exit(1);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figure {
  double median = 0;
  double low = 0;   // 10th percentile
  double high = 0;  // 90th percentile
};

Figure figure_of(std::vector<double> values) {
  std::ranges::sort(values);
  const auto at = [&](double share) { return values[static_cast<std::size_t>(share * (values.size() - 1))]; };
  return {.median = values[values.size() / 2], .low = at(0.1), .high = at(0.9)};
}

// Each run's samples, taking the runs in turn for the given number of rounds after one warming round
// (the page cache, the dynamic loader's files).
std::vector<std::vector<double>> rounds_of(const std::vector<Run>& runs, int rounds) {
  for (const Run& run : runs) time_run(run);
  std::vector<std::vector<double>> samples(runs.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < runs.size(); ++i) samples[i].push_back(time_run(runs[i]));
  }
  return samples;
}

void print_figure(const char* label, const Figure& figure) {
  std::printf("%-44s %9.2f  (%.2f-%.2f)\n", label, figure.median, figure.low, figure.high);
}

std::string first_line_of_version() {
  FILE* pipe = ::popen(VELTRANA_PROGRAM " --version", "r");
  if (pipe == nullptr) return "(could not run --version)";
  char line[256] = {};
  const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
  ::pclose(pipe);
  std::string text = read ? line : "(no version)";
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 31;
  const std::string program = VELTRANA_PROGRAM;
  const std::vector<std::string> no_bus = {"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"};

  fixtures::ScratchDir scratch;
  const fs::path settings = scratch.path() / "field.txt";
  fixtures::write_file(settings, settings_text);

  const auto samples = rounds_of({{{"/bin/cat", settings.string()}, {}},
                                  {{VELTRANA_BARE_CONTEXT_START}, {}},
                                  {{program, "check", settings.string()}, no_bus}},
                                 runs);
  std::vector<double> ratios;
  for (int round = 0; round < runs; ++round) {
    ratios.push_back(samples[2][round] / (samples[0][round] + samples[1][round]));
  }
  const Figure cat = figure_of(samples[0]);
  const Figure bare_context = figure_of(samples[1]);
  const Figure check = figure_of(samples[2]);
  const Figure ratio = figure_of(ratios);
  const double floor = cat.median + bare_context.median;

  std::printf("%s\n", first_line_of_version().c_str());
  std::printf("median of %d runs (10th-90th percentile), wall time per process\n\n", runs);
  std::printf("%-44s %9s\n", "run", "ms");
  print_figure("cat FILE", cat);
  print_figure("bare JavaScriptCore context start", bare_context);
  print_figure("check FILE", check);
  std::printf("%-44s %9.2fx (per round %.2f-%.2fx; %s the goal of 1.10x)\n", "check / (cat + bare context)",
              check.median / floor, ratio.low, ratio.high, check.median <= 1.10 * floor ? "meets" : "misses");
  std::printf("%-44s %9.2f  (%s)\n", "bound: 1.5 x (cat + bare context)", 1.5 * floor,
              check.median <= 1.5 * floor ? "met" : "NOT met");

  if (const auto& problem = fixtures::enter_private_mount_namespace()) {
    std::printf("\nstatus: skipped, no private mount namespace: %s\n", problem->c_str());
    return 0;
  }
  // Only this namespace sees the tmpfs over /media; the logger is mounted inside it.
  if (::mount("tmpfs", "/media", "tmpfs", 0, "size=4m") != 0) {
    std::printf("\nstatus: skipped, cannot mount a tmpfs on /media\n");
    return 0;
  }
  fs::create_directories("/media/R-7350");
  const bool logger = ::mount("tmpfs", "/media/R-7350", "tmpfs", 0, "size=1m") == 0;
  if (logger) {
    fixtures::write_file("/media/R-7350/CONFIG.TXT", settings_text);
    const fixtures::TempHome home;
    const Figure status = figure_of(rounds_of({{{program, "status"}, no_bus}}, runs).front());
    std::printf("%-44s %9.2f  (%.2f-%.2f; %s, bound 100 ms)\n", "status, one tmpfs logger", status.median,
                status.low, status.high, status.median <= 100.0 ? "met" : "NOT met");
  }
  ::umount2("/media", MNT_DETACH);
  return logger ? 0 : 1;
}
