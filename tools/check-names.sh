#!/usr/bin/env bash
# Checks the README's naming rules (.clang-tidy's readability-identifier-naming) with clang-tidy
# over the C++ files the last commit changed (a merge: everything it brought), or over every file
# with --all. Needs the plain build's compile_commands.json (build/). clang-tidy 16 does not take
# -std=c++23 and sees no std::expected in libstdc++ 12 unless told that concepts are complete:
# both are given here; only naming findings count, other diagnostics of the older parser do not.
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=clang-tidy-16
if [ "${1:-}" = --all ]; then
  mapfile -t files < <(git ls-files '*.cpp')
else
  base=$(git rev-parse -q --verify HEAD~1 || true)
  if [ -z "$base" ]; then
    mapfile -t files < <(git ls-files '*.cpp')
  else
    mapfile -t files < <(git diff --name-only --diff-filter=AM "$base" HEAD -- '*.cpp')
  fi
fi
# Only files the plain build compiles (not the Windows-only or fuzz-only ones).
checked=()
for f in "${files[@]}"; do
  grep -q "\"file\": \"$PWD/$f\"" build/compile_commands.json && checked+=("$f")
done
echo "naming: ${#checked[@]} file(s)"
[ ${#checked[@]} -eq 0 ] && exit 0
out=$(printf '%s\n' "${checked[@]}" |
  xargs -P "$(nproc)" -n 4 "$tidy" -p build --quiet --extra-arg=-std=c++2b \
    --extra-arg=-Wno-macro-redefined --extra-arg=-D__cpp_concepts=202002L 2>/dev/null |
  grep -F '[readability-identifier-naming' | sort -u || true)
if [ -n "$out" ]; then
  echo "$out"
  echo "naming: $(echo "$out" | wc -l) name(s) break the README's rules"
  exit 1
fi
