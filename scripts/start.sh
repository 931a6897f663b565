#!/usr/bin/env bash
# Installs what building and running the app needs, builds the app alone (no tests, no benchmarks) and
# starts it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
bash scripts/install-deps.sh --app
source scripts/node-env.sh
cmake -S . -B build/app -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELTRANA_BUILD_TESTS=OFF \
  -DVELTRANA_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build/app -j"$(nproc)" --target veltrana_config_app
exec build/app/veltrana-config
