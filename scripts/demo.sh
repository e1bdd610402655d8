#!/usr/bin/env bash
# Builds launch.exe and launchw.exe and starts a real console program (the
# test reporter) through each under Wine, with a virtual display, then shows
# what that program received and whether its console had a window.
# Usage: scripts/demo.sh [ARGUMENT TEXT]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cd build/windows
# A prefix of its own, used only by the demonstration and with a display:
# the tests' display prefix is stopped by its own runs (see cmake/windows.cmake).
export WINEPREFIX="$PWD/wineprefix-demo"
for exe in launch.exe launchw.exe; do
    echo
    file "$exe" | sed 's/^/built: /'
    ../../cmake/with-xvfb.sh ../../cmake/wine-run.sh show.exe "$exe" reporter.exe \
        "${@:-hello   \"quoted words\" tail }"
done
