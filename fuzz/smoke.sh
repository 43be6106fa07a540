#!/usr/bin/env bash
# Runs every fuzz target for a few seconds over a copy of its seed corpus.
# usage: fuzz/smoke.sh BUILD_DIR SECONDS_PER_TARGET
set -euo pipefail
build=$1
secs=${2:-20}
here=$(cd "$(dirname "$0")" && pwd)
count=0
for dir in "$here"/*/; do
  name=$(basename "$dir")
  bin="$build/fuzz/$name/${name}_fuzz"
  [ -x "$bin" ] || continue
  work=$(mktemp -d)
  cp -r "$dir/corpus/." "$work/" 2>/dev/null || true
  echo "fuzz: $name for ${secs}s"
  ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 "$work" >"$work.log" 2>&1 || { tail -40 "$work.log"; exit 1; }
  tail -1 "$work.log"
  rm -rf "$work" "$work.log"
  count=$((count + 1))
done
echo "fuzz: $count targets ran without a crash"
