#!/usr/bin/env bash
# Checks the README's two commands, and the Debian package, on a fresh machine: a new minimal root of a
# Debian or Ubuntu release made with mmdebstrap, entered with chroot inside a private mount namespace, so
# nothing of this machine's own mounts is touched. Runs as root. See docs/fresh-machine.md.
#
#   scripts/check-fresh-machine.sh RELEASE [WORK_DIR]
#
# RELEASE: bookworm (Debian 12), trixie (Debian 13) or noble (Ubuntu 24.04). WORK_DIR (default
# /var/tmp/veltrana-fresh) keeps the roots and the logs. The repository's committed HEAD is what is checked.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
release=${1:?usage: $0 RELEASE [WORK_DIR]}
work=${2:-/var/tmp/veltrana-fresh}

if [ "$(id -u)" -ne 0 ]; then
  echo "check-fresh-machine: run as root (chroot and mounts)" >&2
  exit 1
fi

case "$release" in
  bookworm | trixie)
    mirror=http://deb.debian.org/debian
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    components=main
    ;;
  noble)
    mirror=http://archive.ubuntu.com/ubuntu
    keyring=$work/ubuntu-archive-keyring.gpg
    # A desktop install of Ubuntu has universe enabled; several build and test tools live there.
    components=main,universe
    ;;
  *)
    echo "check-fresh-machine: unknown release $release (bookworm, trixie, noble)" >&2
    exit 2
    ;;
esac

command -v mmdebstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap
mkdir -p "$work"
if [ "$release" = noble ] && [ ! -f "$keyring" ]; then
  # Debian carries Ubuntu's archive key in ubuntu-keyring where it has it; else the key file must be
  # placed at $keyring by hand.
  echo "check-fresh-machine: Ubuntu's archive key is needed at $keyring" >&2
  exit 1
fi

root=$work/$release-root
log=$work/$release.log
rm -rf "$root"
echo "== making a fresh $release root in $root (log: $log)"
# The apt variant: the essential packages and apt, nothing else; the project's scripts install the rest.
mmdebstrap --variant=apt --components="$components" --keyring="$keyring" "$release" "$root" "$mirror" \
  >"$log" 2>&1

# This machine reaches the registries through its own certificate authority; a new root lacks it. It is
# this machine's set-up, not the project's: copy the host's local authorities where the root's
# ca-certificates package (installed by the project's scripts) picks them up.
if compgen -G '/usr/local/share/ca-certificates/*.crt' >/dev/null; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

# The committed tree, as a fresh clone would have it.
git -C "$here" archive --format=tar --prefix=veltrana/ HEAD | tar -x -C "$root/root"

# The steps run inside the root, one after another; each prints a line the log can be searched for.
cat >"$root/root/check.sh" <<'INNER'
#!/bin/bash
set -euo pipefail
export HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive
cd /root/veltrana

echo "== start command: builds the app and starts it, on a virtual display"
apt-get update -qq && apt-get install -y -qq --no-install-recommends xvfb x11-utils >/dev/null

# Every process this check starts in the background, newest first. Each starts in a session of its own
# (setsid), so its pid names its process group too, and is stopped by that pid, never by a name: the
# root shares /tmp and X sockets with the host, whose own programs must not be touched.
started_pids=()
remember() { started_pids=("$1" "${started_pids[@]}"); }
# stop PID: ends one process this check started with everything it started in turn (a build still under
# way when the window never showed), waits for it and forgets it.
stop() {
  local pid kept=()
  kill -TERM -- "-$1" 2>/dev/null || kill -TERM "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  for pid in "${started_pids[@]}"; do [ "$pid" = "$1" ] || kept+=("$pid"); done
  started_pids=("${kept[@]}")
}
# Whichever step fails, what this check started goes with it, the display last: the programs run from
# the root, whose removal a leftover would keep busy, and the display holds a display number on the host.
trap 'for pid in "${started_pids[@]}"; do stop "$pid"; done' EXIT

# A display of its own for this check, on a number Xvfb picks (the host may have displays running, and X
# sockets are shared with it); no other client can reach it, so it needs no access control. -noreset:
# the window checks below connect and leave, and a server that resets when its last client leaves
# would refuse the app if it connected during such a reset.
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -ac -noreset 3>/tmp/display-number &
remember $!
for _ in $(seq 1 50); do [ -s /tmp/display-number ] && break; sleep 0.2; done
export DISPLAY=":$(cat /tmp/display-number)"
# start.sh ends by exec-ing the build's launcher, which execs the program: once the window shows, this
# pid is the program itself.
setsid bash scripts/start.sh &
started=$!
remember "$started"
# window_titled NAME: the line of xwininfo's tree for a shown window of that title, if there is one.
# GTK's hidden 10x10 leader window carries the title too, so only a window of a real size counts.
window_titled() {
  xwininfo -root -tree 2>/dev/null | grep "\"$1\"" | grep -E ' [0-9]{3,}x[0-9]{3,}[+-]' || true
}
window=
for _ in $(seq 1 1800); do
  window=$(window_titled "Veltrana R-7350 Config Toolkit")
  if [ -n "$window" ] || ! kill -0 "$started" 2>/dev/null; then break; fi
  sleep 1
done
stop "$started"
[ -n "$window" ] && echo "start command: window shown:$window" || { echo "start command: NO WINDOW"; exit 1; }

echo "== test command"
bash scripts/test-all.sh
echo "test command: passed"

echo "== the Debian package"
deb=$(ls build/release/veltrana-config_*.deb)
apt-get install -y -qq "./$deb" >/dev/null
dpkg -s veltrana-config | grep -E '^(Version|Depends):'
# The installed launcher execs the program, so this pid is the program.
setsid veltrana-config &
program=$!
remember "$program"
window=
for _ in $(seq 1 60); do
  window=$(window_titled "Veltrana R-7350 Config Toolkit")
  if [ -n "$window" ]; then break; fi
  sleep 1
done
stop "$program"
[ -n "$window" ] && echo "package: the installed program shows its window:$window" ||
  { echo "package: the installed program shows NO WINDOW"; exit 1; }
INNER
chmod +x "$root/root/check.sh"

echo "== running the README's commands inside the root (log: $log)"
status=0
unshare --mount --propagation private -- bash -c '
  set -e
  root=$1
  # The root becomes a mount point of its own, so that inside it "/" can be made private, as the
  # tests that mount drives in a private namespace of their own do.
  mount --bind "$root" "$root"
  mount --rbind /proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/run"
  # The host /tmp: X servers lock their display numbers there, and their sockets are shared with the
  # host anyway, so the virtual displays of the tests must see those of the host to pick free numbers.
  mount --rbind /tmp "$root/tmp"
  exec chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    TERM=dumb CI="${CI:-}" /root/check.sh
' _ "$root" >>"$log" 2>&1 || status=$?
grep -E '^(start command|test command|package):|^(Version|Depends):' "$log" || true
echo "== $release: $([ "$status" -eq 0 ] && echo PASSED || echo "FAILED (exit $status; see $log)")"
exit "$status"
