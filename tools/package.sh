#!/usr/bin/env bash
# Builds the Debian package mirvale_<version>_amd64.deb with CPack and prints its path on the
# last line of output.
#
#   tools/package.sh [build dir]     default build dir: build (the tree tools/test.sh uses)
#
# Builds only what the package holds (the program, its manual page and changelog), in a
# RelWithDebInfo tree; the package carries the program stripped. Install it with
#   sudo apt install ./build/package/mirvale_<version>_amd64.deb
#
# With MIRVALE_WINDOWS_INSTALLER=1 it also cross-builds the Windows installer
# (mirvale-<version>-setup.exe, build-windows tree) and puts it beside the package; the last line
# is still the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh >&2

tree=${1:-build}
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
cmake --preset plain -B "$tree" >/dev/null
cmake --build "$tree" -j "$(nproc)" --target mirvale mirvale_package_docs >&2
out=$(cd "$tree" && pwd)/package
rm -f "$out"/mirvale_*.deb
(cd "$tree" && cpack -G DEB -B "$out" >&2)
debs=("$out"/mirvale_*.deb)
if [ "${#debs[@]}" -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "package.sh: expected one package in $out, found: ${debs[*]}" >&2
  exit 1
fi
if [ "${MIRVALE_WINDOWS_INSTALLER:-0}" = 1 ]; then
  MIRVALE_WINDOWS_DEPS=$(tools/windows-deps.sh | tail -n 1)
  MIRVALE_WEBVIEW2_SDK=$(tools/webview2-sdk.sh | tail -n 1)
  export MIRVALE_WINDOWS_DEPS MIRVALE_WEBVIEW2_SDK
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target mirvale_installer >&2
  rm -f "$out"/mirvale-*-setup.exe
  cp build-windows/package/mirvale-*-setup.exe "$out"/
  echo "Windows installer: $(ls "$out"/mirvale-*-setup.exe)" >&2
fi
echo "${debs[0]}"
