#!/usr/bin/env bash
# Builds the Debian package mirvale_<version>_amd64.deb with CPack and prints its path on the
# last line of output.
#
#   tools/package.sh [build dir]     default build dir: build (the tree tools/test.sh uses)
#
# Builds only what the package holds (the program, its manual page and changelog), in a
# RelWithDebInfo tree; the package carries the program stripped. Install it with
#   sudo apt install ./build/package/mirvale_<version>_amd64.deb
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
echo "${debs[0]}"
