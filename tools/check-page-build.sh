#!/usr/bin/env bash
# Checks that the page builds reproducibly: a fresh build from the lock file gives exactly the
# files (names and bytes) recorded in desktop/frontend/dist.sha256, and the same as dist/.
#   tools/check-page-build.sh            check
#   tools/check-page-build.sh --update   record a new build after changing the page
set -euo pipefail
cd "$(dirname "$0")/../desktop/frontend"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
node node_modules/vite/bin/vite.js build --outDir "$out/dist" --emptyOutDir >/dev/null
listing() { (cd "$1" && find . -type f | LC_ALL=C sort | xargs sha256sum); }
if [ "${1:-}" = "--update" ]; then
  listing "$out/dist" > dist.sha256
  echo "recorded: $(wc -l < dist.sha256) files"
  exit 0
fi
diff -u dist.sha256 <(listing "$out/dist") || { echo "the page's build differs from dist.sha256"; exit 1; }
if [ -d dist ]; then
  diff -u <(listing dist) <(listing "$out/dist") || { echo "dist/ is stale: rebuild"; exit 1; }
fi
if grep -rlF "$PWD" "$out/dist"; then echo "the build holds a path of this machine"; exit 1; fi
echo "page build reproducible: $(wc -l < dist.sha256) files"
