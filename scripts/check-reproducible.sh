#!/usr/bin/env bash
# Two clean builds of launch.exe from the same commit, in different source
# and build directories at different times, must be byte-identical.
set -euo pipefail
cd "$(dirname "$0")/.."
rev="${1:-HEAD}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for n in 1 2; do
    mkdir -p "$work/src$n"
    git archive "$rev" | tar -x -C "$work/src$n"
    cmake -S "$work/src$n" -B "$work/src$n/out-$n" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$work/src$n/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$work/src$n/out-$n" --target launch >/dev/null
    [ "$n" = 1 ] && sleep 1.1  # a second apart, so any timestamp would differ
done
a=$(sha256sum < "$work/src1/out-1/launch.exe" | cut -d' ' -f1)
b=$(sha256sum < "$work/src2/out-2/launch.exe" | cut -d' ' -f1)
if [ "$a" != "$b" ]; then
    echo "reproducible: FAILED, two builds of $rev differ ($a, $b)"
    cmp -l "$work/src1/out-1/launch.exe" "$work/src2/out-2/launch.exe" | head -20
    exit 1
fi
echo "reproducible: two clean builds of $rev give the same launch.exe ($a)"
