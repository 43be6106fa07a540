#!/usr/bin/env bash
# Measures the command line as a whole process, with hyperfine: `mirvale --version` and
# `mirvale list` on a 16,713-row parameter file, and an import of every municipality of the
# catalogue with a local geocoder that answers at once (pacing off). Also counts the shared
# libraries that `mirvale --version` loads. Needs a plain (non-sanitizer) build tree.
#   tools/bench-cli.sh [build-dir]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
command -v hyperfine >/dev/null || { echo "hyperfine is needed (apt-get install hyperfine)"; exit 1; }
cmake --build "$build" --target mirvale cli_bench_fixture
program=$PWD/$build/mirvale
fixture=$PWD/$build/desktop/cli/cli_bench_fixture

work=$(mktemp -d)
coproc GEOCODER { "$fixture" geocoder; }
trap 'exec {GEOCODER[1]}>&-; wait; rm -rf "$work"' EXIT
read -r url <&"${GEOCODER[0]}"

echo "== shared objects loaded by mirvale --version (the program and ld.so not counted)"
LD_DEBUG=files "$program" --version 2>&1 >/dev/null | grep -c 'file=.*;  generating link map' || true

mkdir "$work/list" "$work/import"
"$fixture" params "$work/list/Quorvane.xml"
for uf in $("$program" ufs); do "$program" cities "$uf" | sed "s/^/$uf;/"; done >"$work/all.csv"
echo "== $(wc -l <"$work/all.csv") municipalities to import; $(cd "$work/list" && "$program" list | wc -l) rows to list"

export MIRVALE_NOMINATIM_URL=$url MIRVALE_GEOCODER_PACING=off
hyperfine -N --warmup 5 "$program --version"
(cd "$work/list" && hyperfine -N --warmup 5 "$program list")
(cd "$work/import" && hyperfine --runs 5 --prepare 'rm -f Quorvane.xml Quorvane.xml.bak' \
  "$program import $work/all.csv >/dev/null 2>&1")
(cd "$work/import" && rm -f Quorvane.xml Quorvane.xml.bak mirvale.log &&
  "$program" import "$work/all.csv" 2>&1 >/dev/null | grep "^Resumo" &&
  echo "rows written: $("$program" list | wc -l); batches: $(grep -c ' Lote de ' mirvale.log)")
