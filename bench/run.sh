#!/usr/bin/env bash
# Benchmark under Wine with a warm server: prints each launcher's size and
# imports, then the launch timings with their ratios, first for the 32-bit
# exes in a 32-bit prefix, then for the 64-bit ones (and the 32-bit
# launch.exe starting a 64-bit child) in a 64-bit prefix.
# Usage: bench/run.sh [ROUNDS]
# LAUNCH_BENCH_BEFORE=REV also times the 32-bit launch.exe of commit REV,
# built in a worktree of its own, interleaved with this build's.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/exes.sh
rounds="${1:-40}"
bash scripts/setup.sh >&2
export LAUNCH_WINEPREFIX="$PWD/build/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wineprefix64"
# Each prefix's server is stopped on every way out, a failure included.
trap 'cmake/wine-run.sh --stop; LAUNCH_WINEARCH=win64 cmake/wine-run.sh --stop' EXIT
for preset in windows windows64; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset >/dev/null
done
before_exe=""
if [ -n "${LAUNCH_BENCH_BEFORE:-}" ]; then
    tree=$(mktemp -d)
    git worktree add -q --detach "$tree" "$LAUNCH_BENCH_BEFORE"
    (cd "$tree" && cmake --preset windows >/dev/null && cmake --build --preset windows --target launch >/dev/null)
    before_exe=$(mktemp --suffix=.exe)
    cp "$tree/build/windows/launch.exe" "$before_exe"
    git worktree remove --force "$tree"
    echo "before: launch.exe of $(git rev-parse --short "$LAUNCH_BENCH_BEFORE"), $(stat -c %s "$before_exe") bytes"
fi

# DIR: the build; SUFFIX: "" or 64; ARCH: the prefix's layout.
run() {
    local b=$1 suffix=$2 arch=$3 objdump=$4
    local work="$b/bench-work"
    rm -rf "$work"
    mkdir -p "$work/cwd"
    local names
    names=$(exes "$suffix")
    for exe in $names; do cp "$b/$exe.exe" "$work/"; done
    cp "$b/bench-empty.exe" "$work/empty.exe"
    cp "$b/bench-minimal.exe" "$work/minimal.exe"
    cp "$b/bench-probes.exe" "$work/probes.exe"
    cp "$b/bench-empty.exe" "$work/child.exe"
    cp "$b/bench-empty.exe" "$work/twin.exe"
    cp "$b/bench-empty-console.exe" "$work/console.exe"
    [ -n "$suffix" ] && cp build/windows/launch.exe "$work/"
    [ -z "$suffix" ] && [ -n "$before_exe" ] && cp "$before_exe" "$work/launch-before.exe"
    for i in $(seq 1 10); do mkdir -p "$work/path$i"; done
    cp "$work/empty.exe" "$work/path10/child.exe"
    for exe in $names; do
        echo "$exe.exe: $(stat -c %s "$b/$exe.exe") bytes, imports:"
        $objdump -p "$b/$exe.exe" | awk '/DLL Name/ {printf "  %s:", $3} /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z]/ {printf " %s", $3} END {print ""}'
    done
    local prefix=$LAUNCH_WINEPREFIX
    [ "$arch" = win64 ] && prefix=$LAUNCH_WINEPREFIX64
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm
    local wdir
    wdir=$(cd "$work" && WINEPREFIX="$prefix" WINEDEBUG=-all winepath -w "$PWD")
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$b/bench.exe" "$wdir" "$rounds" "$suffix"
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --stop
    echo
}
run build/windows "" win32 i686-w64-mingw32-objdump
run build/windows64 64 win64 x86_64-w64-mingw32-objdump
