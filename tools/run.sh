#!/usr/bin/env bash
# Builds the program and starts it (extra arguments are passed on, e.g. --serve) in the folder
# it was called from, so that the caller's .env, parameter file and mirvale.log are the ones used.
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
(
  cd "$repo"
  tools/install-deps.sh
  cmake --preset plain >/dev/null
  cmake --build --preset plain --target mirvale
)
exec "$repo/build/mirvale" "$@"
