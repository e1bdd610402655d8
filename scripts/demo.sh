#!/usr/bin/env bash
# Builds launch.exe and starts a real program through it under Wine, then
# shows what that program received.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2
export LAUNCH_WINEPREFIX="$PWD/build/wineprefix"
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
cd build/windows
file launch.exe | sed 's/^/built: /'
../../cmake/wine-run.sh show.exe launch.exe reporter.exe "${@:-hello   \"quoted words\" tail }"
