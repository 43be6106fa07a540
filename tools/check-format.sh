#!/usr/bin/env bash
# Checks that every C and C++ file is formatted as .clang-format says (clang-format 16); with
# --fix, formats them in place.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=(--dry-run --Werror)
[ "${1:-}" = --fix ] && mode=(-i)
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format-16 "${mode[@]}"
