#!/usr/bin/env bash
# Builds the program and starts it (extra arguments are passed on, e.g. --serve).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake --preset plain >/dev/null
cmake --build --preset plain --target mirvale
exec build/mirvale "$@"
