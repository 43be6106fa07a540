#!/usr/bin/env bash
# Checks the Windows installer under Wine, in a Wine prefix and home folder of its own:
#   tools/check-installer.sh mirvale-<version>-setup.exe <version>
# A silent install puts the program, the loader, the uninstaller, the Start-menu shortcut and the
# entry of the installed programs in place; the installed program answers --version and adds a
# city from the command line in the working folder; installing again keeps the operator's files;
# a silent uninstall removes exactly what the install added and leaves the operator's files.
set -euo pipefail
setup=$(realpath "$1")
version=$2
here=$(cd "$(dirname "$0")" && pwd)
fail() { echo "check-installer: $*" >&2; exit 1; }

case $(basename "$setup") in
  "mirvale-$version-setup.exe") ;;
  *) fail "the installer's name does not carry the version $version: $setup" ;;
esac
# The version resource (UTF-16 strings).
strings -el "$setup" | grep -qx "Instalador do Mirvale $version" ||
  fail "the installer's properties do not carry the version $version"

tmp=$(mktemp -d)
trap 'WINEPREFIX=$tmp/prefix wineserver -k 2>/dev/null || true; rm -rf "$tmp"' EXIT
export HOME=$tmp/home MIRVALE_WINEPREFIX=$tmp/prefix
# Without Wine's own desktop integration (winemenubuilder), which records every new shortcut in
# the user's registry and files of its own, when it happens to run: no Windows does that, and it
# is not the installer's to undo.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
mkdir -p "$HOME"
wine() { "$here/wine-run.sh" "$@"; }
settle() { WINEPREFIX=$MIRVALE_WINEPREFIX wineserver --wait; }

wine cmd /c exit 0 >/dev/null 2>&1  # creates the prefix
settle
user_dir=$(ls -d "$MIRVALE_WINEPREFIX/drive_c/users/"*/ | grep -v '/Public/$' | head -n 1)
user_dir=${user_dir%/}
programs=$user_dir/AppData/Local/Programs/Mirvale
workdir=$user_dir/Documents/Mirvale
shortcut="$user_dir/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Mirvale.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Mirvale'
# The shared places every per-user installer uses, which a Windows user profile has and a new
# Wine prefix lacks: they are not the installer's to remove.
mkdir -p "$user_dir/AppData/Local/Programs"
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' /f >/dev/null 2>&1
# Everything in the user's folders and the user's registry, the temporary folders aside (the
# uninstaller runs from a copy there, which Windows deletes at the next start).
snapshot() {
  (cd "$user_dir" && find . \( -path ./AppData/Local/Temp -o -path ./Temp \) -prune -o -print | sort)
  wine reg query 'HKCU\Software' /s 2>/dev/null | tr -d '\r' | grep -v '^$' | sort
}
snapshot >"$tmp/before"

wine "$setup" /S >/dev/null 2>&1
settle
for f in mirvale.exe WebView2Loader.dll uninstall.exe; do
  [ -f "$programs/$f" ] || fail "not installed: $f"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
[ -d "$workdir" ] || fail "no working folder"
wine reg query "$key" /v DisplayVersion 2>/dev/null | grep -q "$version" ||
  fail "no entry with version $version in the installed programs"
wine reg query "$key" /v UninstallString 2>/dev/null | grep -qi 'uninstall.exe' ||
  fail "the installed programs' entry has no uninstaller"
# The shortcut starts the program in the working folder (the link holds both paths in UTF-16).
strings -el "$shortcut" | grep -q 'Documents\\Mirvale' || fail "the shortcut's working folder is not Documents\\Mirvale"

out=$(wine "$programs/mirvale.exe" --version 2>&1 | tr -d '\r')
grep -q "$version" <<<"$out" || fail "--version answered: $out"

# The operator's files: configuration, parameter file and log, all in the working folder.
printf 'MIRVALE_GEOCODER=builtin\r\n' >"$workdir/.env"
(cd "$workdir" && wine "$programs/mirvale.exe" add SP Campinas >/dev/null 2>&1) ||
  fail "the installed program could not add a city"
listed=$(cd "$workdir" && wine "$programs/mirvale.exe" list 2>/dev/null | tr -d '\r')
[ "$listed" = "CAMPINAS - SP - CLOUD" ] || fail "list after the add: $listed"
for f in .env Quorvane.xml mirvale.log; do
  [ -f "$workdir/$f" ] || fail "the working folder lacks $f"
done
operator_files() { (cd "$workdir" && find . -type f -print0 | sort -z | xargs -0 sha256sum); }
operator_files >"$tmp/operator"

# Installing again (an upgrade) replaces the program and keeps the operator's files.
wine "$setup" /S >/dev/null 2>&1
settle
operator_files | cmp -s - "$tmp/operator" || fail "installing again changed the operator's files"
listed=$(cd "$workdir" && wine "$programs/mirvale.exe" list 2>/dev/null | tr -d '\r')
[ "$listed" = "CAMPINAS - SP - CLOUD" ] || fail "list after installing again: $listed"
operator_files >"$tmp/operator"  # the list wrote to the log

wine "$programs/uninstall.exe" /S >/dev/null 2>&1
settle
[ ! -e "$programs" ] || fail "the uninstaller left $(ls -A "$programs")"
[ ! -e "$shortcut" ] || fail "the uninstaller left the shortcut"
operator_files | cmp -s - "$tmp/operator" || fail "the uninstaller changed the operator's files"
# Exactly what the install added is gone: the rest is as before, plus the operator's files.
snapshot | grep -v '^\./Documents/Mirvale' >"$tmp/after"
grep -v '^\./Documents/Mirvale' "$tmp/before" | diff - "$tmp/after" >"$tmp/diff" ||
  fail "after the uninstall the user's folders or registry differ from before: $(cat "$tmp/diff")"
echo "installer: $(basename "$setup"), $(stat -c %s "$setup") bytes: install, --version, add, upgrade, uninstall checked"
