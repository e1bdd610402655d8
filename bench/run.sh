#!/usr/bin/env bash
# Benchmark under Wine with a warm server: prints the exe's size, its
# imports, and the launch timings with their ratios. Usage: bench/run.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-40}"
bash scripts/setup.sh >&2
export LAUNCH_WINEPREFIX="$PWD/build/wineprefix"
cmake --preset windows >/dev/null
cmake --build --preset windows >/dev/null
b=build/windows
work="$b/bench-work"
rm -rf "$work"
mkdir -p "$work"
cp "$b/launch.exe" "$b/bench-empty.exe" "$b/bench-minimal.exe" "$work/"
mv "$work/bench-empty.exe" "$work/empty.exe"
mv "$work/bench-minimal.exe" "$work/minimal.exe"
cp "$work/empty.exe" "$work/child.exe"
cp "$work/empty.exe" "$work/twin.exe"
for i in $(seq 1 10); do mkdir -p "$work/path$i"; done
mkdir -p "$work/cwd"
cp "$work/empty.exe" "$work/path10/child.exe"

echo "launch.exe: $(stat -c %s "$b/launch.exe") bytes"
echo "imports:"
i686-w64-mingw32-objdump -p "$b/launch.exe" | awk '/DLL Name/ {print "  " $3} /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z]/ {print "    " $3}'
WINEPREFIX="$LAUNCH_WINEPREFIX" cmake/wine-run.sh cmd /c exit
WINEPREFIX="$LAUNCH_WINEPREFIX" wineserver -p 30 || true
cmake/wine-run.sh "$b/bench.exe" "$(cd "$work" && WINEPREFIX="$LAUNCH_WINEPREFIX" WINEDEBUG=-all winepath -w "$PWD")" "$rounds"
