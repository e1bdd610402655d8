#!/usr/bin/env bash
# Two clean builds of the product exes from the same commit, in different
# source and build directories at different times, must be byte-identical.
# Usage: check-reproducible.sh [REV]
set -euo pipefail
cd "$(dirname "$0")/.."
rev="${1:-HEAD}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
builds="mingw-i686:launch,launchw mingw-x86_64:launch64,launchw64"
for n in 1 2; do
    mkdir -p "$work/src$n"
    git archive "$rev" | tar -x -C "$work/src$n"
    for b in $builds; do
        toolchain=${b%%:*}
        [ -f "$work/src$n/cmake/$toolchain.cmake" ] || continue
        cmake -S "$work/src$n" -B "$work/src$n/out-$toolchain-$n" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$work/src$n/cmake/$toolchain.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
        cmake --build "$work/src$n/out-$toolchain-$n" --target $(echo "${b#*:}" | tr , ' ') >/dev/null
    done
    [ "$n" = 1 ] && sleep 1.1  # a second apart, so any timestamp would differ
done
status=0
for b in $builds; do
    toolchain=${b%%:*}
    [ -d "$work/src1/out-$toolchain-1" ] || continue
    for exe in $(echo "${b#*:}" | tr , ' '); do
        a=$(sha256sum < "$work/src1/out-$toolchain-1/$exe.exe" | cut -d' ' -f1)
        c=$(sha256sum < "$work/src2/out-$toolchain-2/$exe.exe" | cut -d' ' -f1)
        if [ "$a" != "$c" ]; then
            echo "reproducible: FAILED, two builds of $exe.exe at $rev differ ($a, $c)"
            cmp -l "$work/src1/out-$toolchain-1/$exe.exe" "$work/src2/out-$toolchain-2/$exe.exe" | head -20
            status=1
        else
            echo "reproducible: two clean builds of $rev give the same $exe.exe ($a)"
        fi
    done
done
exit $status
