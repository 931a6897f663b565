#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test, then the page's npm packages.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  # native build
  build-essential cmake pkg-config clang-format
  nlohmann-json3-dev libgtest-dev libgmock-dev libbenchmark-dev libicu-dev libbrotli-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev
  # what the running tool calls on Linux: gio/gdbus (eject, reveal), xdg-open
  libglib2.0-bin xdg-utils
  # tests: private mount namespaces, a FUSE file system, a virtual display, the web view's WebDriver,
  # keyboard input
  util-linux libfuse3-dev xvfb xauth webkit2gtk-driver xdotool
)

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

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ -f "$here/ui/package-lock.json" ]; then
  lock_stamp="$here/ui/node_modules/.package-lock.json"
  if [ ! -f "$lock_stamp" ] || [ "$here/ui/package-lock.json" -nt "$lock_stamp" ]; then
    (cd "$here/ui" && npm ci --no-audit --no-fund)
  fi
fi
