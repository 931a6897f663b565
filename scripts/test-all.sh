#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the native tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), the page's type check, format check and tests, and
# the end-to-end tests of the real program in its real window, the Debian package with its checks, and
# a short run of every fuzz target.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
jobs=$(nproc)

bash scripts/install-deps.sh
source scripts/node-env.sh

echo "== page: type check, format check, tests"
(cd ui && npm run --silent typecheck && npm run --silent format:check && npx vitest run)

echo "== native: build and tests"
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANA_AUTOMATION=ON >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

echo "== package: the Debian package, lintian, the desktop entry and the AppStream metadata"
bash scripts/check-package.sh build/release

echo "== native: tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRANA_SANITIZE=ON -DVELTRANA_BUILD_APP=OFF \
  -DVELTRANA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== native: fuzz targets, about 30 seconds each"
bash scripts/fuzz.sh 30

echo "== end-to-end: the real program under Xvfb"
bash scripts/e2e.sh
