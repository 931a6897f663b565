#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# each for SECONDS, starting from its seed corpus in fuzz/corpus/<target> and its regression inputs in
# fuzz/regressions/<target>. Fails when any target crashes, leaks or trips a sanitizer.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 30 seconds, every target
#
# New inputs found along the way go to build/fuzz/corpus/<target>, never into the repository; a failing
# input is kept as build/fuzz/artifacts/<target>/crash-*.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-30}
shift || true
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then targets=(bridge_fuzz page_fuzz profiles_fuzz drive_label_fuzz); fi
build="$here/build/fuzz"

cmake -S "$here" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELTRANA_FUZZ=ON -DVELTRANA_BUILD_APP=OFF -DVELTRANA_BUILD_TESTS=OFF -DVELTRANA_BUILD_BENCHMARKS=OFF \
  $(command -v ccache >/dev/null && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache) >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}"

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  artifacts="$build/artifacts/$target"
  mkdir -p "$corpus" "$artifacts"
  # Every known crash input first: each must now run clean.
  regressions="$here/fuzz/regressions/$target"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    if ! "$build/fuzz/$target" -runs=0 "$regressions"/* >"$build/$target.regressions.log" 2>&1; then
      echo "fuzz: $target fails on a regression input (see $build/$target.regressions.log)" >&2
      failed+=("$target")
      continue
    fi
  fi
  echo "fuzz: $target for ${seconds}s"
  # A timeout of a single input counts too (a command that hangs); a lower RSS limit than the default
  # keeps two targets side by side on a small machine.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=1536 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$here/fuzz/corpus/$target" \
    >"$build/$target.log" 2>&1; then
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
echo "fuzz: every target ran clean"
