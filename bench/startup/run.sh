#!/usr/bin/env bash
# Runs the start-up benchmark under a virtual display: the program, started by its launcher as the
# installed command starts it, beside the bare WebKitGTK window.
#
#   bench/startup/run.sh [BUILD_DIR] [startup_bench options, e.g. --runs 9]
#
# BUILD_DIR (default build/release) must hold the program and the benchmarks:
#   cmake --build BUILD_DIR --target veltrana_config_app startup_bench startup_baseline
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$here/build/release}
if [ $# -gt 0 ]; then shift; fi

program=$build/veltrana-config
bench=$build/bench/startup/startup_bench
baseline=$build/bench/startup/startup_baseline
for file in "$program" "$bench" "$baseline"; do
  if [ ! -x "$file" ]; then
    echo "run.sh: $file is missing; build it first:" >&2
    echo "  cmake --build $build --target veltrana_config_app startup_bench startup_baseline" >&2
    exit 1
  fi
done

# -noreset: each run starts a program right after the last one ended, and an X server that resets
# when its last client leaves refuses a program that connects during the reset.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
  "$bench" "$@" "baseline=$baseline" "veltrana-config=$program"
