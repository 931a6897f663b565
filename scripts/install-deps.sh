#!/usr/bin/env bash
# Installs every Debian package the project needs, a recent enough Node.js where the system's is too old,
# and the page's npm packages. Safe to run again: what is already there is left alone.
#
#   scripts/install-deps.sh          everything: build, run, test, package
#   scripts/install-deps.sh --app    only what building and running the app needs
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

app_packages=(
  # native build
  build-essential cmake pkg-config
  nlohmann-json3-dev libicu-dev libbrotli-dev libgtk-3-dev libwebkit2gtk-4.1-dev libjavascriptcoregtk-4.1-dev libudisks2-dev libxxhash-dev nettle-dev
  # the catalogues of the program's languages (po/), compiled with msgfmt; the desktop entry and the
  # AppStream metadata merged with their translations
  gettext
  # the page build runs on Node.js; npm fetches the page's packages over HTTPS
  ca-certificates
  # the desktop tools a user has beside the program (the program itself talks to D-Bus and GIO directly)
  libglib2.0-bin xdg-utils
)
test_packages=(
  clang-format libgtest-dev libgmock-dev libbenchmark-dev
  # tests: private mount namespaces, a virtual display, the web view's WebDriver, keyboard input
  util-linux xvfb xauth webkit2gtk-driver xdotool dbus-daemon
  # tests: the page's and the command line's tests again on a shifted clock (scripts/test-all.sh), and
  # the time zones that the command line's times are tried in (a minimal system has none)
  faketime tzdata
  # tests: a locale of their own in which LANGUAGE chooses the messages' language (localedef, from
  # the locales package's sources; nothing is generated system-wide)
  locales
  # tests: eject against a real udisks stack (a private system bus, udevd, udisksd, loop devices with
  # ext4) and reveal through a real file manager that serves FileManager1
  dbus udev udisks2 e2fsprogs thunar
  # tests: a stand-in for the desktop's settings portal on a private session bus; the check that the
  # parts of docs/architecture.md written from the tree are current (scripts/architecture-doc.py)
  python3 python3-gi
  # tests: pictures of the whole window, GTK's menus and choosers over it included (e2e/screen.ts)
  gir1.2-gtk-3.0
  # tests: the FUSE drive that is slow or fails on command (tests/faultfs)
  libfuse3-dev fuse3
  # the fuzz targets (scripts/fuzz.sh): clang with libFuzzer and the sanitizers' runtimes
  clang libclang-rt-dev
  # the Debian package and the checks of the desktop entry and the AppStream metadata
  dpkg-dev file lintian desktop-file-utils appstream
)

packages=("${app_packages[@]}")
case "${1:-}" in
  --app) ;;
  "") packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--app]" >&2; exit 2 ;;
esac

root_cmd=()
if [ "$(id -u)" -ne 0 ]; then root_cmd=(sudo); fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done
# Node.js may come from another source than Debian (e.g. a newer vendor build); only add it when absent.
if ! command -v node >/dev/null 2>&1; then missing+=(nodejs); fi
if ! command -v npm >/dev/null 2>&1; then missing+=(npm); fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  "${root_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${root_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# shellcheck source=node-env.sh
source "$here/scripts/node-env.sh"

# npm ci again only when the lock file is newer than what it installed last time.
npm_ci_if_stale() {
  local dir=$1
  shift
  local stamp="$dir/node_modules/.package-lock.json"
  if [ ! -f "$stamp" ] || [ "$dir/package-lock.json" -nt "$stamp" ]; then
    (cd "$dir" && npm ci --no-audit --no-fund "$@")
  fi
}

if ! veltrana_node_is_recent; then
  echo "Node.js $(node --version 2>/dev/null || echo '(none)') is older than the page toolchain needs;" \
    "installing the pinned Node.js of toolchain/node"
  # The system's older npm installs it; its warnings that the new npm wants a newer Node.js are moot.
  npm_ci_if_stale "$here/toolchain/node" --loglevel=error
  source "$here/scripts/node-env.sh"
  if ! veltrana_node_is_recent; then
    echo "install-deps: no Node.js 20.19 or newer for this machine ($(uname -m)) in toolchain/node" >&2
    exit 1
  fi
fi

npm_ci_if_stale "$here/ui"
