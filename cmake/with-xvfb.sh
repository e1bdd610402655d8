#!/usr/bin/env bash
# Runs a command with DISPLAY set to a virtual X server of its own (Xvfb on
# a free display number, which Xvfb picks itself), and stops that server by
# its process id afterwards. For the cases that must see console windows:
# without a display Wine gives no console a window. Run it with the prefix
# that only display runs use (WINEPREFIX, or LAUNCH_PREFIX_ROLE=display).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
number=$(mktemp)
Xvfb -displayfd 7 -nolisten tcp -screen 0 1024x768x24 7>"$number" 2>/dev/null &
xvfb=$!
# Wine's processes in that prefix (its desktop among them) hold the display:
# they end first, so that the next run's desktop starts on its own display.
stop() {
    "$here/wine-run.sh" --stop
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    rm -f "$number"
}
trap stop EXIT
for _ in $(seq 1 100); do
    [ -s "$number" ] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "with-xvfb: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[ -s "$number" ] || { echo "with-xvfb: Xvfb gave no display number" >&2; exit 1; }
DISPLAY=":$(tr -d '\n' <"$number")"
export DISPLAY
"$@"
