#!/usr/bin/env bash
# Builds the Debian package from a configured build directory and checks what a distribution checks: the
# desktop entry, the AppStream metadata and the package itself.
#
#   scripts/check-package.sh [BUILD_DIR]   (default build/release)
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$here/build/release}
cd "$here"

app_id=com.veltrana.r7350-config

# The validators exit 0 on warnings and hints; here a warning fails like an error.
check_clean() {
  local name=$1
  shift
  local report
  report=$("$@" 2>&1) || {
    echo "$report"
    echo "check-package: $name failed" >&2
    return 1
  }
  [ -n "$report" ] && echo "$report"
  if grep -q -E '^(E|W):|: (error|warning):' <<<"$report"; then
    echo "check-package: $name reports errors or warnings" >&2
    return 1
  fi
  echo "$name: clean"
}

# As installed: the templates of data/ with the catalogues' translations merged in by the build.
cmake --build "$build" --target veltrana_translations >/dev/null
check_clean desktop-file-validate desktop-file-validate "$build/data/$app_id.desktop"
check_clean "appstreamcli validate" appstreamcli validate --no-net "$build/data/$app_id.metainfo.xml"

rm -f "$build"/veltrana-config_*.deb
cmake --build "$build" --target package >/dev/null
deb=$(ls "$build"/veltrana-config_*.deb)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends

# Errors fail the check; the warnings that remain are printed, each one known and explained in the
# project's notes.
lintian --fail-on error --tag-display-limit 0 "$deb"
echo "lintian: no errors"

# The installed tree, as a user's system would get it, from a DESTDIR install of the same build.
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
DESTDIR=$staging cmake --install "$build" --prefix /usr >/dev/null
program=usr/libexec/veltrana-config/veltrana-config
for file in usr/bin/veltrana-config "$program" usr/libexec/veltrana-config/veltrana-window.so "usr/share/applications/$app_id.desktop" \
  "usr/share/metainfo/$app_id.metainfo.xml" "usr/share/icons/hicolor/128x128/apps/$app_id.png"; do
  [ -e "$staging/$file" ] || { echo "check-package: the install lacks /$file" >&2; exit 1; }
done
if find "$staging" -name '*automation*' | grep -q .; then
  echo "check-package: the automation flavour must never be installed" >&2
  exit 1
fi
echo "install: complete, without the automation flavour"

# The command users type is the launcher; it must start the installed program and hand WebKit its
# allocator choice without overriding one the user made. Tried with the program swapped for env(1),
# which shows the environment it is given.
launcher=$staging/usr/bin/veltrana-config
[ -x "$launcher" ] || { echo "check-package: /usr/bin/veltrana-config is not executable" >&2; exit 1; }
grep -q -F "exec '/$program' \"\$@\"" "$launcher" || {
  echo "check-package: the launcher does not start /$program" >&2
  exit 1
}
[ "$(head -c 4 "$staging/$program" | tail -c 3)" = ELF ] || { echo "check-package: /$program is not a program" >&2; exit 1; }
sed "s|'/$program'|/usr/bin/env|" "$launcher" >"$staging/launcher-probe"
given=$(env -u Malloc sh "$staging/launcher-probe" | grep '^Malloc=' || true)
[ "$given" = "Malloc=1" ] || { echo "check-package: the launcher set '$given', not Malloc=1" >&2; exit 1; }
kept=$(Malloc=0 sh "$staging/launcher-probe" | grep '^Malloc=' || true)
[ "$kept" = "Malloc=0" ] || { echo "check-package: the launcher replaced the user's Malloc=0 by '$kept'" >&2; exit 1; }
echo "launcher: starts /$program, sets Malloc=1 and keeps a value the user set"
# Where /proc cannot be read, the program finds its window module by the path fixed at build time: it
# must be where the package puts the module.
module=/usr/libexec/veltrana-config/veltrana-window.so
grep -q -a -F "$module" "$staging/$program" || {
  echo "check-package: /$program does not name $module as its window module's place" >&2
  exit 1
}
echo "window module: the program names $module, where the package puts it"
