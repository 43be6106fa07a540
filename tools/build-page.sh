#!/usr/bin/env bash
# Builds the page (desktop/frontend) into desktop/frontend/dist. Installs the page's npm packages
# from the lock file first when they are missing or older than the lock file. The build tree runs
# this whenever a source of the page changes.
set -euo pipefail
cd "$(dirname "$0")/../desktop/frontend"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
node node_modules/vite/bin/vite.js build
