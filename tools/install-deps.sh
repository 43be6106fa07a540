#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12. Safe to run again: it installs
# only what is missing. Runs apt as root, through sudo when not root.
set -euo pipefail

APT_PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config ccache git
  clang-format-16 clang-tidy-16  # the format and naming checks (tools/check-format.sh, check-names.sh)
  clang-16 libclang-rt-16-dev
  libutf8proc-dev libexpat1-dev nlohmann-json3-dev libcurl4-openssl-dev libssl-dev ca-certificates
  libicu-dev  # only for the test that holds the Unicode data to ICU's
  libcpp-httplib-dev libwebkit2gtk-4.1-dev libgtk-3-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth imagemagick openssl curl xdotool
  chromium fonts-dejavu-core
  python3 dpkg-dev file desktop-file-utils appstream man-db lintian
  # the .NET dataset reader that the central system reads the parameter file with, for the tests
  mono-mcs mono-runtime libmono-system-data4.0-cil
  # The Windows build: the cross-compiler (POSIX threads), Wine to run its tests, and what
  # tools/windows-deps.sh builds the libraries from (GoogleTest's sources, apt-get source).
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev wine wine64 googletest
  nsis  # the Windows installer (makensis)
)
# The page is built with Node.js and npm (Debian's, unless the machine already has both).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  APT_PACKAGES+=(nodejs npm)
fi

missing=()
for p in "${APT_PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
