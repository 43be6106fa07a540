#!/usr/bin/env bash
# Builds and runs every test: the format check, unit tests, the naming check, then ASan+UBSan
# over the whole suite, then TSan over the concurrency tests, then a short libFuzzer smoke of every
# fuzz target over its seed corpus, then the Windows program's tests under Wine, then the Debian
# package is built and checked.
# Each stage says how long it took.
set -euo pipefail
cd "$(dirname "$0")/.."
stage_start=$SECONDS
stage_name="set-up"
# Ends the running stage (printing its time) and starts the next one.
stage() {
  echo "-- $stage_name took $((SECONDS - stage_start)) s"
  stage_name=$1
  stage_start=$SECONDS
  echo "== $1 =="
}
tools/install-deps.sh

jobs=$(nproc)
# ccache shares objects between clones and build trees: paths are made relative to the checkout
# (the build presets set the same for their builds; the package build below needs it too).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

# The test executables carrying a CTest label (test names are their target names).
labelled_targets() {
  ctest --test-dir "$1" -N -L "$2" | sed -n 's/^ *Test *#[0-9]*: //p'
}

# The four build trees are the presets of CMakePresets.json (build, build-asan, build-tsan,
# build-fuzz); their test presets carry the labels and the sanitizers' options.
# The README's conventions, where a tool can check them: the format of every C and C++ file,
# then (once the build has written its compile commands) the names in the files the last commit
# changed (tools/check-names.sh --all checks every file, in about ten minutes).
stage "format"
tools/check-format.sh

stage "unit tests"
cmake --preset plain >/dev/null
cmake --build --preset plain -j "$jobs"
ctest --preset plain -j "$jobs"

stage "names"
tools/check-names.sh

stage "ASan+UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

stage "TSan"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target $(labelled_targets build-tsan concurrency)
ctest --preset tsan -j "$jobs"

stage "fuzz smoke"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target $(cd fuzz && for d in */; do
  [ -f "$d/CMakeLists.txt" ] && echo "${d%/}_fuzz"; done)
fuzz/smoke.sh build-fuzz 20

# The Windows program's tests under Wine. The libraries are cross-built once per machine (a
# cache outside the clone, built again when missing); the tests run headless in a Wine prefix of
# the build's own, created on first use without prompts (tools/wine-run.sh).
stage "Windows"
MIRVALE_WINDOWS_DEPS=$(tools/windows-deps.sh | tail -n 1)
export MIRVALE_WINDOWS_DEPS
# The WebView2 SDK (headers and the loader DLL), restored once into the same cache.
MIRVALE_WEBVIEW2_SDK=$(tools/webview2-sdk.sh | tail -n 1)
export MIRVALE_WEBVIEW2_SDK
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
ctest --preset windows -j "$jobs"
# The command line's cases against mirvale.exe, judged by the same bytes as on Linux (Wine hands
# SIGINT to the program as Ctrl-C, and SIGKILL ends it as abruptly as TerminateProcess). Left
# out: what only Linux has (FIFOs, symbolic links, a pseudo-terminal, SIGPIPE, bash, shared
# libraries, control characters in file names).
linux_only='*Fifo*:*PlantedLog*:*ClosedPipe*:*Terminal*:*BashCompletion*'
linux_only+=':*Libraries*:*MissingModule*:*ControlCharacters*:*Pacing*'
MIRVALE_WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  MIRVALE_CLI_RUNNER=$PWD/tools/wine-run.sh MIRVALE_CLI_PROGRAM=$PWD/build-windows/mirvale.exe \
  build/desktop/cli_program_test --gtest_filter="-$linux_only"
# Start-up failures, .env keys and the log's rotation against mirvale.exe: all but the GTK
# window's failed start.
MIRVALE_WINEPREFIX=$PWD/build-windows/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
  MIRVALE_CLI_RUNNER=$PWD/tools/wine-run.sh MIRVALE_CLI_PROGRAM=$PWD/build-windows/mirvale.exe \
  build/desktop/desktop_startup_program_test --gtest_filter='-*WithoutADisplay*'

stage "Debian package"
# The Windows installer, built by the Windows stage, goes beside the package.
deb=$(MIRVALE_WINDOWS_INSTALLER=1 tools/package.sh build | tail -n 1)
tools/check-package.sh "$deb"
stage "done"
echo "all test stages passed"
