#!/usr/bin/env bash
# Runs the end-to-end tests of the real program in its real window: the automation build of the
# executable, driven through WebKitWebDriver under a virtual display, inside a private mount namespace
# where the tests mount the logger's drive as tmpfs. Arguments are passed on to vitest (a file filter, -t).
#
#   VELTRANA_APP_BINARY   the executable to test (default: build/release/src/main/veltrana_config_app_automation)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$here/scripts/node-env.sh"

binary=${VELTRANA_APP_BINARY:-$here/build/release/src/main/veltrana_config_app_automation}
if [ ! -x "$binary" ]; then
  echo "e2e: $binary is missing; build it with -DVELTRANA_AUTOMATION=ON or set VELTRANA_APP_BINARY" >&2
  exit 1
fi
export VELTRANA_APP_BINARY=$(realpath "$binary")

for tool in WebKitWebDriver xvfb-run xdotool; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "e2e: $tool is missing; run scripts/install-deps.sh" >&2
    exit 1
  fi
done

# The tests compare their own mount namespace with this one before they mount anything.
VELTRANA_E2E_HOST_MNT_NS=$(readlink /proc/self/ns/mnt)
export VELTRANA_E2E_HOST_MNT_NS

# -noreset: an X server resets itself each time its last client leaves, and a program that connects
# during that reset is refused ("no display"). The tests start a program right after the last one
# ended, so without it any test could fail that way.
display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" env GSETTINGS_BACKEND=memory)
# bench/window.sh runs the window benchmarks the same way, through their own configuration.
tests=(npx vitest run -c "${VELTRANA_E2E_CONFIG:-vitest.e2e.config.ts}" "$@")

if [ "$(id -u)" -eq 0 ]; then
  namespace=(unshare --mount --propagation private --)
else
  namespace=(unshare --map-root-user --mount --propagation private --)
fi

cd "$here/ui"
if "${namespace[@]}" true 2>/dev/null; then
  exec "${namespace[@]}" "${display[@]}" "${tests[@]}"
fi

reason="no private mount namespace here (${namespace[*]} failed)"
echo "e2e: SKIPPING the tests that need the logger's drive: $reason" >&2
export VELTRANA_E2E_NO_MOUNTS="$reason"
exec "${display[@]}" "${tests[@]}"
