#!/usr/bin/env bash
# Benchmarks of the real program in its real window (ui/e2e/bench/), in the same private mount namespace
# and virtual display as the end-to-end tests. Arguments go to vitest (a file filter).
#
#   bash bench/window.sh                                   against build/release
#   VELTRANA_BENCH_SIZES=10000 bash bench/window.sh        one list size
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
VELTRANA_E2E_CONFIG=vitest.window-bench.config.ts exec bash "$here/scripts/e2e.sh" "$@"
