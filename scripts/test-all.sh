#!/usr/bin/env bash
# Installs what is missing, checks that the parts of docs/architecture.md written from the tree are
# current and that every language's catalogue holds every text of the sources, translated, builds everything and runs every test: the native tests (also under
# AddressSanitizer and UndefinedBehaviorSanitizer), the page's type check, format check and tests, the
# page's and the command line's tests again on a shifted clock in a far time zone, a Release build, and
# the end-to-end tests of the real program in its real window, the Debian package with its checks, and
# a short run of every fuzz target.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
jobs=$(nproc)

bash scripts/install-deps.sh
source scripts/node-env.sh

# Before anything is built: it reads the CMake files and the sources alone.
echo "== docs: the library table and the hook list of docs/architecture.md match the tree"
python3 scripts/architecture_doc_test.py
python3 scripts/architecture-doc.py --check

echo "== catalogues: every text of the sources in po/, each translated, none left over"
bash tools/i18n/update-catalogues.sh --check

echo "== page: type check, format check, tests"
(cd ui && npm run --silent typecheck && npm run --silent format:check && npx vitest run)

echo "== native: build and tests"
# Configured for /usr, as a distribution's package is: the package check below builds from this tree.
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANA_AUTOMATION=ON -DVELTRANA_WERROR=ON \
  -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build/release -j"$jobs"
ctest --test-dir build/release --output-on-failure -j"$jobs"

# A test tied to today, to UTC or to this machine's zone or language fails here rather than a month later:
# the page's tests and the command line's again, a year and a day ahead, at UTC+14, in German.
echo "== page and command line: again on another day, in another zone and language"
# Only the clock moves: the times that files carry stay the file system's (NO_FAKE_STAT), as on a machine
# whose clock reads another day.
another_day=(env TZ=Pacific/Kiritimati LANG=de_DE.UTF-8 LANGUAGE=de NO_FAKE_STAT=1 FAKETIME_DONT_FAKE_MONOTONIC=1
  faketime -f +366d)
(cd ui && "${another_day[@]}" npx vitest run --reporter=dot)
# libfaketime opens a file of its own in every program it starts, which takes the place of a closed
# standard output: the output tests, which close it, run in the first pass only.
"${another_day[@]}" ctest --test-dir build/release -L '^cli$' -E 'OutputThatCannotBeWritten' \
  --output-on-failure -j"$jobs"

# What a packager or a user builds first: the optimised build of the app and the command line.
echo "== native: a Release build of the app and the command line"
cmake -S . -B build/optimised -DCMAKE_BUILD_TYPE=Release -DVELTRANA_WERROR=ON -DVELTRANA_BUILD_TESTS=OFF \
  -DVELTRANA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/optimised -j"$jobs"

echo "== package: the Debian package, lintian, the desktop entry and the AppStream metadata"
bash scripts/check-package.sh build/release

echo "== native: tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVELTRANA_WERROR=ON -DVELTRANA_SANITIZE=ON -DVELTRANA_BUILD_APP=OFF \
  -DVELTRANA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/sanitize -j"$jobs"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs"

echo "== native: fuzz targets, about 30 seconds each"
bash scripts/fuzz.sh 30

echo "== end-to-end: the real program under Xvfb"
bash scripts/e2e.sh
