#!/usr/bin/env bash
# Builds and runs every test: unit tests, then ASan+UBSan over the whole suite, then TSan over
# the concurrency tests, then a short libFuzzer smoke of every fuzz target over its seed corpus,
# then the Debian package is built and checked.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# ccache shares objects between clones and build trees: paths are made relative to the checkout.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

# The test executables carrying a CTest label (test names are their target names).
labelled_targets() {
  ctest --test-dir "$1" -N -L "$2" | sed -n 's/^ *Test *#[0-9]*: //p'
}

echo "== unit tests =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -L unit -j "$jobs"

echo "== ASan+UBSan =="
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMIRVALE_SANITIZE=address \
  -DMIRVALE_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
  ctest --test-dir build-asan -L unit -LE nosan -j "$jobs"

echo "== TSan =="
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMIRVALE_SANITIZE=thread \
  -DMIRVALE_BENCH=OFF -DMIRVALE_DESKTOP=OFF >/dev/null
cmake --build build-tsan -j "$jobs" --target $(labelled_targets build-tsan concurrency)
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tools/tsan.supp" \
  ctest --test-dir build-tsan -L concurrency -LE nosan -j "$jobs"

echo "== fuzz smoke =="
CC=clang-16 CXX=clang++-16 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMIRVALE_FUZZ=ON -DMIRVALE_BENCH=OFF -DMIRVALE_DESKTOP=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target $(cd fuzz && for d in */; do
  [ -f "$d/CMakeLists.txt" ] && echo "${d%/}_fuzz"; done)
fuzz/smoke.sh build-fuzz 20

echo "== Debian package =="
deb=$(tools/package.sh build | tail -n 1)
tools/check_package.sh "$deb"
echo "all test stages passed"
