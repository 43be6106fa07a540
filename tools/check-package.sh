#!/usr/bin/env bash
# Checks a built Debian package as an installer and a desktop would meet it:
#   - its name, version and architecture agree with its control fields, and its dependencies
#     were computed (the C library among them);
#   - its files are exactly those of packaging/package-files.txt;
#   - the desktop entry passes desktop-file-validate, the installed tree passes AppStream's
#     validator, and the manual page renders without warnings;
#   - the program is stripped, and, unpacked with dpkg-deb -x into a temporary folder, starts
#     and prints the package's version; the changelog's newest entry names that version;
#   - every binary is hardened (read-only relocations bound at start-up, fortified C library
#     calls) and carries no .comment section; no maintainer script calls ldconfig;
#   - lintian reports no error and no warning (its informational tags are listed; the ones that
#     stay, and why, are in packaging/lintian-info.txt).
#
#   tools/check-package.sh path/to/mirvale_<version>_amd64.deb
set -euo pipefail
deb=$(realpath "${1:?usage: tools/check-package.sh <package.deb>}")
cd "$(dirname "$0")/.."

passed=0
failed=0
check() {  # check <what> <command...>: runs the command, counts and reports the outcome
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok: $what"
  else
    failed=$((failed + 1))
    echo "FAILED: $what"
  fi
}

root=$(mktemp -d)
trap 'rm -rf "$root" "$root.changelog"' EXIT

version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)

name_matches() { [ "$(basename "$deb")" = "mirvale_${version}_${arch}.deb" ] &&
  [ "$(dpkg-deb -f "$deb" Package)" = mirvale ] && [ "$arch" = amd64 ]; }
check "file name mirvale_${version}_${arch}.deb matches the control fields" name_matches

depends_computed() { dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= '; }
check "dependencies computed from the binary" depends_computed

recommends_completion() { dpkg-deb -f "$deb" Recommends | grep -qw bash-completion; }
check "recommends bash-completion (the completion's loader)" recommends_completion

file_list() {
  diff -u <(grep -v -e '^#' -e '^$' packaging/package-files.txt | sort) \
    <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort)
}
check "file list as in packaging/package-files.txt" file_list

dpkg-deb -x "$deb" "$root"

check "desktop entry valid" desktop-file-validate "$root/usr/share/applications/mirvale.desktop"

appstream_valid() { appstreamcli validate-tree --no-net --explain "$root"; }
check "AppStream metadata of the installed tree valid" appstream_valid

metainfo_version() {
  grep -q "<release version=\"$version\"" "$root"/usr/share/metainfo/*.metainfo.xml
}
check "AppStream release is $version" metainfo_version

manpage_clean() {
  local warnings
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$root/usr/share/man/man1/mirvale.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || { echo "$warnings"; return 1; }
  zcat "$root/usr/share/man/man1/mirvale.1.gz" | grep -q "\"mirvale $version\""
}
check "manual page renders without warnings and names $version" manpage_clean

changelog_version() {
  zcat "$root/usr/share/doc/mirvale/changelog.gz" >"$root.changelog"
  [ "$(dpkg-parsechangelog -l "$root.changelog" -S Version)" = "$version" ]
}
check "changelog's newest entry is $version" changelog_version

stripped() { ! readelf -S "$root/usr/bin/mirvale" | grep -q -e '\.debug_info' -e '\.symtab'; }
check "program stripped" stripped

binaries() { find "$root/usr/bin" "$root/usr/lib" -type f \( -name mirvale -o -name '*.so' \); }

# Each readelf's output is read whole before it is searched: grep -q would end the pipe early,
# which pipefail reports as a failure.
hardened() {
  local f bad=0 headers dynamic sections
  for f in $(binaries); do
    headers=$(readelf -lW "$f")
    dynamic=$(readelf -dW "$f")
    sections=$(readelf -SW "$f")
    grep -q 'GNU_RELRO' <<<"$headers" || { echo "no RELRO: $f"; bad=1; }
    grep -q 'BIND_NOW' <<<"$dynamic" || { echo "not bound at start-up: $f"; bad=1; }
    if grep -q ' \.comment ' <<<"$sections"; then echo ".comment section: $f"; bad=1; fi
  done
  # The program's own code calls fortified variants (__*_chk) of the C library.
  grep -q '__[a-z]*_chk' <<<"$(readelf --dyn-syms -W "$root/usr/bin/mirvale")" ||
    { echo "no fortified calls in /usr/bin/mirvale"; bad=1; }
  return "$bad"
}
check "binaries hardened (RELRO, BIND_NOW, fortified) without .comment" hardened

no_ldconfig() {
  local scripts
  scripts=$(mktemp -d)
  dpkg-deb -e "$deb" "$scripts"
  ! grep -rl ldconfig "$scripts" --include=postinst --include=postrm --include=preinst \
    --include=prerm --include=triggers
  local found=$?
  rm -rf "$scripts"
  return "$found"
}
check "no maintainer script calls ldconfig" no_ldconfig

lintian_clean() {
  local out
  # --fail-on: errors and warnings fail; informational tags are printed for the record.
  out=$(lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" 2>&1)
  local status=$?
  [ -n "$out" ] && echo "$out"
  return "$status"
}
check "lintian: no error, no warning" lintian_clean

prints_version() {
  local got
  got=$(env -i PATH=/usr/bin:/bin "$root/usr/bin/mirvale" --version)
  [ "$got" = "mirvale $version" ] || { echo "printed: $got"; return 1; }
}
check "unpacked program prints \"mirvale $version\"" prints_version

echo "package $(basename "$deb"): $(stat -c %s "$deb") bytes"
echo "package checks: $passed of $((passed + failed)) passed"
[ "$failed" -eq 0 ]
