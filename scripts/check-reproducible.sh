#!/usr/bin/env bash
# Two clean builds of the product exes from the same commit, in different
# source and build directories at different times, must be byte-identical.
# Usage: check-reproducible.sh [REV]
# In a source tree that is no git clone (an unpacked source archive), the
# tree as it stands is built twice instead of a commit.
set -euo pipefail
cd "$(dirname "$0")/.."
rev="${1:-HEAD}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each build names its product exes in products.txt (from cmake/products.cmake).
toolchains="mingw-i686 mingw-x86_64 clang-arm64"
products() { tr ';' ' ' < "$work/src1/out-$1-1/products.txt"; }
for n in 1 2; do
    mkdir -p "$work/src$n"
    if git rev-parse --git-dir >/dev/null 2>&1; then
        git archive "$rev" | tar -x -C "$work/src$n"
    else
        rev="the source tree"
        tar -c --exclude=./build . | tar -x -C "$work/src$n"
    fi
    for toolchain in $toolchains; do
        [ -f "$work/src$n/cmake/$toolchain.cmake" ] || continue
        out="$work/src$n/out-$toolchain-$n"
        cmake -S "$work/src$n" -B "$out" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$work/src$n/cmake/$toolchain.cmake" -DCMAKE_BUILD_TYPE=Release >/dev/null
        read -ra targets < <(tr ';' ' ' <"$out/products.txt")
        cmake --build "$out" --target "${targets[@]}" >/dev/null
    done
    [ "$n" = 1 ] && sleep 1.1  # a second apart, so any timestamp would differ
done
status=0 passed=0 failed=0
for toolchain in $toolchains; do
    [ -d "$work/src1/out-$toolchain-1" ] || continue
    for exe in $(products "$toolchain"); do
        a=$(sha256sum < "$work/src1/out-$toolchain-1/$exe.exe" | cut -d' ' -f1)
        c=$(sha256sum < "$work/src2/out-$toolchain-2/$exe.exe" | cut -d' ' -f1)
        if [ "$a" != "$c" ]; then
            echo "reproducible: FAILED, two builds of $exe.exe at $rev differ ($a, $c)"
            cmp -l "$work/src1/out-$toolchain-1/$exe.exe" "$work/src2/out-$toolchain-2/$exe.exe" | head -20
            status=1
            failed=$((failed + 1))
        else
            echo "reproducible: two clean builds of $rev give the same $exe.exe ($a)"
            passed=$((passed + 1))
        fi
    done
done
echo "$passed passed, $failed failed"
exit $status
