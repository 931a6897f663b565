# Sourced by the other scripts: puts the Node.js that the page toolchain runs on first on PATH.
#
# The page toolchain (Vitest, happy-dom, selenium-webdriver) needs Node.js 20.19 or newer, but Debian 12
# and Ubuntu 24.04 ship 18. Where the system's Node.js is older, scripts/install-deps.sh installs the
# pinned Node.js and npm of toolchain/node (from the npm registry, checked against package-lock.json)
# into toolchain/node/node_modules, and from then on every script and the CMake build use that one.

veltrana_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# The registry's node packages ship one binary per architecture; npm installs the one for this machine.
case "$(uname -m)" in
  x86_64) veltrana_node_arch=x64 ;;
  aarch64 | arm64) veltrana_node_arch=arm64 ;;
  *) veltrana_node_arch=unsupported ;;
esac
veltrana_node_toolchain_bin=$veltrana_root/toolchain/node/node_modules/node-linux-$veltrana_node_arch/bin
veltrana_npm_toolchain_bin=$veltrana_root/toolchain/node/node_modules/.bin

# True when the node on PATH can run the page toolchain: ^20.19 or >=22.12, as Vitest asks.
veltrana_node_is_recent() {
  command -v node >/dev/null 2>&1 && command -v npm >/dev/null 2>&1 &&
    node -e '
      const [major, minor] = process.versions.node.split(".").map(Number);
      process.exit((major === 20 && minor >= 19) || (major === 22 && minor >= 12) || major > 22 ? 0 : 1);
    ' 2>/dev/null
}

if [ -x "$veltrana_node_toolchain_bin/node" ]; then
  case ":$PATH:" in
    *":$veltrana_node_toolchain_bin:"*) ;;
    *) export PATH="$veltrana_node_toolchain_bin:$veltrana_npm_toolchain_bin:$PATH" ;;
  esac
  # Debian's Node.js trusts the system's certificate store; the registry's build only its own copy of
  # Mozilla's, unless asked. Asking keeps npm working behind a proxy whose authority the system trusts.
  case " ${NODE_OPTIONS:-} " in
    *" --use-system-ca "*) ;;
    *) export NODE_OPTIONS="--use-system-ca${NODE_OPTIONS:+ $NODE_OPTIONS}" ;;
  esac
fi
