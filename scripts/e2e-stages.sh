#!/usr/bin/env bash
# The end-to-end stages of the test command, each runnable on its own and
# under either Wine (scripts/debian-root.sh runs one under Wine 10, x86 or
# ARM64). The prefixes are LAUNCH_WINEPREFIX and LAUNCH_WINEPREFIX64 and
# those beside them (see cmake/wine-run.sh).
#
# Usage: e2e-stages.sh suite PRESET
#            the CTest suites of a Windows build, then the checks per group
#        e2e-stages.sh kit ARCH PREFIX [legacy]
#            the check kit as a user runs it (see kit below)
#        e2e-stages.sh freestanding [arm64]
#            the freestanding group (tests/freestanding/) with the 32-bit
#            exes in the 32-bit prefix, then the 64-bit ones in the 64-bit;
#            with arm64, the ARM64 exes (under the ARM64 Wine)
set -uo pipefail
cd "$(dirname "$0")/.."

suite() {
    local preset=$1 arch=win32 status=0
    [ "$preset" = windows64 ] && arch=win64
    export LAUNCH_WINEARCH=$arch
    trap 'cmake/wine-run.sh --stop' EXIT
    cmake/wine-run.sh --warm || return 1    # makes the prefix once, keeps it warm
    ctest --preset "$preset" || status=1
    echo "checks per group:"
    awk '/^[0-9]+\/[0-9]+ Testing: / {name = $3}
         /^[0-9]+ passed, [0-9]+ failed$/ {printf "  %-34s %s\n", name, $0}' \
        "build/$preset/Testing/Temporary/LastTest.log"
    return $status
}

# The release ZIP and the check ZIP unzipped into one fresh folder outside
# the build tree, and check.exe run from there, in a prefix of its own with
# a virtual display. With "legacy" the folder's launch.exe is the copy
# without the UTF-8 code page and the other exes are gone: the kit must
# fail there, naming the groups.
kit() {
    local arch=$1 prefix=$2 mode=${3:-} dir top rc z
    dir=$(mktemp -d)
    for z in build/windows/launch-*-windows.zip build/windows/launch-*-windows-check.zip; do
        (cd "$dir" && cmake -E tar xf "$OLDPWD/$z") || { rm -rf "$dir"; return 1; }
    done
    top=$(ls "$dir")
    if [ "$mode" = legacy ]; then
        (cd "$dir/$top" && rm launchw.exe launchwait.exe launch64.exe launchw64.exe launchwait64.exe &&
            cp launch-legacy.exe launch.exe)
    fi
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/with-xvfb.sh cmake/wine-run.sh "$dir/$top/check.exe" \
        >"$dir/out.txt" 2>&1
    rc=$?
    cat "$dir/out.txt"
    if [ "$mode" = legacy ]; then
        local failed_groups
        failed_groups=$(grep -E '^  [a-z0-9-]+ +[0-9]+ passed, [1-9][0-9]* failed' "$dir/out.txt" | awk '{print $1}' | xargs)
        rm -rf "$dir"
        if [ "$rc" -ne 0 ] && [ -n "$failed_groups" ]; then
            echo "the kit failed on the copy without the UTF-8 code page, as it must, in: $failed_groups"
            echo "1 passed, 0 failed"
            return 0
        fi
        echo "the kit did not fail on the copy without the UTF-8 code page (status $rc)"
        echo "0 passed, 1 failed"
        return 1
    fi
    rm -rf "$dir"
    return $rc
}

# The exes of a build and the handle width their child's block must have.
freestanding_run() {
    local arch=$1 dir=$2 suffix=$3 width=$4 out status=0
    echo "freestanding group, ${dir#build/} exes:"
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm || return 1
    out=$(LAUNCH_WINEARCH=$arch bash tests/freestanding/group.sh "$dir" "$suffix" "$width") || status=1
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --stop
    printf '%s\n' "$out"
    counts+=("$(tail -1 <<<"$out")")
    return $status
}

freestanding() {
    local status=0
    if [ "${1:-}" = arm64 ]; then
        # The ARM64 Wine has one prefix layout, 64-bit, and runs ARM64 programs only.
        freestanding_run win64 build/windows-arm64 64a 8 || status=1
    else
        freestanding_run win32 build/windows "" 4 || status=1
        freestanding_run win64 build/windows64 64 8 || status=1
    fi
    # One closing count over the runs.
    printf '%s\n' "${counts[@]}" | awk '{p += $1; f += $3} END {printf "%d passed, %d failed\n", p, f}'
    return $status
}

case "${1:-}" in
    suite) shift; suite "$@" ;;
    kit) shift; kit "$@" ;;
    freestanding) shift; counts=(); freestanding "$@" ;;
    *) echo "usage: e2e-stages.sh suite PRESET | kit ARCH PREFIX [legacy] | freestanding [arm64]" >&2; exit 2 ;;
esac
