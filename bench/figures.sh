#!/usr/bin/env bash
# The program's four speed figures in one run, each beside its baseline and with its spread:
#   1. the drive lookup (find_device_volume over 50 mount-root entries) beside one listing and one stat;
#   2. start-up, exec to the first command, beside the bare WebKitGTK window (and the idle memory and
#      CPU beside it);
#   3. the command line's check beside cat and a bare JavaScriptCore start;
#   4. the longest frame while a 50,000-profile list arrives in the real window, beside a 20-profile list.
# Each benchmark prints its own table; nothing here fails on a time.
#
#   bash bench/figures.sh [BUILD_DIR]        (root: the window and command-line figures use private mounts)
#
# STARTUP_RUNS (default 7), STARTUP_CPU_SECONDS (default 60), COMMAND_LINE_RUNS (default 200),
# LOOKUP_REPETITIONS (default 15) and VELTRANA_BENCH_RUNS (the window's runs, default 5) trade time for
# spread. The defaults take about half an hour.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}

for target in veltrana_config_app volume_bench command_line_bench startup_bench startup_baseline; do
  targets+=(--target "$target")
done
cmake --build "$build" -j"$(nproc)" "${targets[@]}" >/dev/null

echo "== $(date -u +%FT%TZ) on $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "== 1. drive lookup (median, spread as the coefficient of variation)"
"$build/bench/volume_bench" --benchmark_repetitions="${LOOKUP_REPETITIONS:-15}" \
  --benchmark_report_aggregates_only=true 2>&1 | grep -E "^(Benchmark|-+|find_|baseline_)"
echo
echo "== 2. start-up"
bash "$here/bench/startup/run.sh" "$build" --runs "${STARTUP_RUNS:-7}" --cpu-seconds "${STARTUP_CPU_SECONDS:-60}" |
  grep -v "^run "
echo
echo "== 3. command line"
"$build/bench/command_line/command_line_bench" "${COMMAND_LINE_RUNS:-200}"
echo
echo "== 4. profile list in the real window"
VELTRANA_BENCH_SIZES=50000 VELTRANA_BENCH_RUNS="${VELTRANA_BENCH_RUNS:-5}" \
  bash "$here/bench/window.sh" profileList 2>&1 | sed -n '/^median of/,/^$/p'
