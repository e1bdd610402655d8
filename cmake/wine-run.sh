#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, made on first
# use. CTest calls this for every test when cross-building.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-${LAUNCH_WINEPREFIX:-$HOME/.cache/launch-wineprefix}}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        wineboot -i >/dev/null 2>&1
        wineserver -w
    fi
    exec 9>&-
fi
exec wine "$@"
