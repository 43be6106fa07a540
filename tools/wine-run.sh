#!/usr/bin/env bash
# Runs a Windows program under Wine, headless and quiet, in a Wine prefix of its own
# (MIRVALE_WINEPREFIX, else WINEPREFIX, else one under the user's cache), created on first use
# without any prompt (no Mono or Gecko installers).
set -euo pipefail
export WINEPREFIX=${MIRVALE_WINEPREFIX:-${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/mirvale-wine}}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
# A test that opens real windows keeps the display it was given (MIRVALE_WINE_DISPLAY=1).
if [ "${MIRVALE_WINE_DISPLAY:-}" != 1 ]; then unset DISPLAY; fi
unset WAYLAND_DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  # One creator at a time: parallel tests may all find the prefix missing.
  ( flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      wineboot --init >/dev/null 2>&1 || true
      wineserver --wait || true
    fi ) 9>"$WINEPREFIX.lock"
fi
exec wine "$@"
