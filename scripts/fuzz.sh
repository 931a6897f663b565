#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for SECONDS, starting from its seed corpus in fuzz/corpus/<target> and its regression inputs in
# fuzz/regressions/<target>. Fails when any target crashes, leaks or trips a sanitizer.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 30 seconds, every target
#
# Every target is each one fuzz/CMakeLists.txt makes: the build lists them in build/fuzz/fuzz/targets.
#
# New inputs found along the way go to build/fuzz/corpus/<target>, never into the repository; a failing
# input is kept as build/fuzz/artifacts/<target>/crash-*.
#
# A target that cannot run on this machine (bridge_fuzz needs a private mount namespace, which a container
# without the capability or a chroot whose "/" is not a mount point cannot give) is skipped with a
# message, as the tests that need one are; any real finding still fails.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
build="$here/build/fuzz"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANA_FUZZ=ON -DVELTRANA_WERROR=ON -DVELTRANA_BUILD_APP=OFF -DVELTRANA_BUILD_TESTS=OFF -DVELTRANA_BUILD_BENCHMARKS=OFF \
  $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
if [ "${#targets[@]}" -eq 0 ]; then mapfile -t targets <"$build/fuzz/targets"; fi
if [ "${#targets[@]}" -eq 0 ]; then
  echo "fuzz: the build lists no fuzz targets in $build/fuzz/targets" >&2
  exit 1
fi
cmake --build "$build" -j2 --target "${targets[@]}"

# The status and the first line a target ends with when it cannot run here (fuzz/fuzz_support.hpp).
cannot_run_here=75

# Runs TARGET with the arguments that follow, its output in LOG. Returns 0 when it ran clean, 2 when it
# cannot run here (the reason is printed), 1 on a finding.
run_target() {
  local target=$1 log=$2 status=0
  shift 2
  "$build/fuzz/$target" "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -eq "$cannot_run_here" ] && grep -q '^skipped: ' "$log"; then
    echo "fuzz: $target $(grep -m1 '^skipped: ' "$log")"
    return 2
  fi
  [ "$status" -eq 0 ]
}

failed=()
skipped=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  # Every known crash input first: each must now run clean.
  regressions="$here/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    outcome=0
    run_target "$target" "$build/$target.regressions.log" -runs=0 "$regressions"/* || outcome=$?
    if [ "$outcome" -eq 2 ]; then
      skipped+=("$target")
      continue
    elif [ "$outcome" -ne 0 ]; then
      echo "fuzz: $target fails on a regression input (see $build/$target.regressions.log)" >&2
      failed+=("$target")
      continue
    fi
  fi
  echo "fuzz: $target for ${seconds}s"
  # A timeout of a single input counts too (a command that hangs); a lower RSS limit than the default
  # keeps two targets side by side on a small machine.
  outcome=0
  run_target "$target" "$build/$target.log" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1536 \
    -max_len=4096 -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" \
    "$here/fuzz/corpus/$target" || outcome=$?
  if [ "$outcome" -eq 2 ]; then
    skipped+=("$target")
    continue
  elif [ "$outcome" -ne 0 ]; then
    echo "fuzz: $target failed (see $build/$target.log and $artifacts)" >&2
    tail -n 30 "$build/$target.log" >&2
    failed+=("$target")
    continue
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$build/$target.log" | tail -n 2
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: failed: ${failed[*]}" >&2
  exit 1
fi
if [ "${#skipped[@]}" -gt 0 ]; then
  echo "fuzz: every target that can run here ran clean; skipped: ${skipped[*]}"
else
  echo "fuzz: every target ran clean"
fi
