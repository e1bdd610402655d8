#!/usr/bin/env bash
# Runs every test: host unit tests against the fake platform, then the
# end-to-end tests of the real launcher exes under Wine. Every stage runs,
# labelled, even after one fails; the end is one line per stage (its counts
# and seconds) and the closing count over all of them. Exit status 0 only
# when nothing failed.
# Usage: scripts/test.sh [STAGE...]: with names, those stages alone, after
# the set-up and the stages they need (the Windows builds for every stage
# that runs the exes or reads the ZIPs, the host build for valgrind).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
# One locale for every stage, whatever the caller's environment holds: Wine
# takes the ANSI code page from it and keeps non-ASCII file names only
# under UTF-8 (C.UTF-8 is built into Debian's C library). The suites that
# need code page 932 set their own.
export LC_ALL=C.UTF-8
unset LANGUAGE
bash scripts/setup.sh || exit 1
source scripts/counts.sh

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
summary=()
total_passed=0
total_failed=0

# The stages chosen, with what they need.
chosen_stages=("$@")
if [ ${#chosen_stages[@]} -gt 0 ]; then
    for c in "${chosen_stages[@]}"; do
        case "$c" in
            valgrind) chosen_stages+=(host) ;;
            workflow | guards | wine* | kit* | freestanding* | arm64* | relay) chosen_stages+=(builds) ;;
        esac
    done
fi
source scripts/stage.sh

# The unit suites under valgrind memcheck: no memory error of any kind.
# Its count: GoogleTest's own summary lines of each suite.
valgrind_units() {
    local t status=0 out passed failed
    out=$(mktemp)
    for t in $(cat build/host/unit-tests.txt); do
        valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
            "build/host/$t" --gtest_brief=1 2>&1 | tee -a "$out"
        [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    done
    passed=$(awk '/^\[  PASSED  \] [0-9]+ test/ {n += $4} END {print n + 0}' "$out")
    failed=$(awk '/^\[  FAILED  \] [0-9]+ tests?,/ {n += $4} END {print n + 0}' "$out")
    rm -f "$out"
    [ "$status" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
    echo "$passed passed, $failed failed"
    return $status
}

build_and_test() {
    local out rc
    cmake --preset "$1" && cmake --build --preset "$1" || { echo "0 passed, 1 failed"; return 1; }
    out=$(mktemp)
    ctest --preset "$1" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    ctest_count "$out"
    rm -f "$out"
    return "$rc"
}

# The ARM64 build's CTest cases are its exe checks; its exes run in the
# arm64 stage. Then the two ZIPs, made by CPack from all three builds (the
# release and the check kit), which the package check and the kit stages
# read.
windows_builds() {
    local out rc
    out=$(mktemp)
    cmake --preset windows-arm64 && cmake --build --preset windows-arm64 && ctest --preset windows-arm64 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    [ "$rc" -eq 0 ] && cmake --preset windows && cmake --build --preset windows &&
        cmake --preset windows64 && cmake --build --preset windows64 &&
        cmake --build --preset windows --target package
    rc=$?
    # The ARM64 exe checks, and one more for the builds and the ZIPs.
    local count
    count=$(ctest_count "$out" | tail -1)
    rm -f "$out"
    if [ "$rc" -eq 0 ]; then
        echo "built: the three builds and both ZIPs"
        echo "$((${count%% passed*} + 1)) passed, $(sed -E 's/.*passed, ([0-9]+) failed/\1/' <<<"$count") failed"
    else
        echo "FAIL builds: a build or the ZIPs failed (status $rc), above"
        echo "${count%% passed*} passed, $(( $(sed -E 's/.*passed, ([0-9]+) failed/\1/' <<<"$count") + 1 )) failed"
    fi
    return "$rc"
}

stage lint "the Markdown's links resolve, shellcheck finds nothing in the scripts" bash scripts/lint.sh
# The host's unit tests, a lane of their own beside the Wine lanes (below),
# at the lowest priority: they compute, while the Wine stages mostly wait,
# so they take the time the Wine lanes leave idle.
lane_host() {
    renice -n 19 -p "$BASHPID" >/dev/null
    stage host "unit tests against the fake platform" build_and_test host
    stage valgrind "the same unit tests under valgrind memcheck" valgrind_units
    # As a 32-bit program: handles and pointers of 4 bytes, as in launch.exe.
    stage host32 "the unit tests built as a 32-bit program" build_and_test host32
    stage sanitize "the unit tests under AddressSanitizer and UBSan" build_and_test sanitize
    stage fuzz "each fuzz target, a set number of executions (LAUNCH_FUZZ_SECONDS: for a time)" \
        bash scripts/fuzz.sh ${LAUNCH_FUZZ_SECONDS:+"$LAUNCH_FUZZ_SECONDS"}
}

# The Windows builds and their end-to-end groups under Wine: the check kit
# from its ZIPs runs every group that a user's system can run, in a 32-bit
# prefix (the 32-bit exes) and in a 64-bit one with the WOW64 layout of
# current Windows (the 64-bit exes and the 32-bit ones again); CTest's
# suites run the groups that need the project's own prefixes. All of it under Debian 12's Wine 8, then
# again under Debian 13's Wine 10, each Wine in prefixes of its own; last
# the ARM64 exes under Debian 13's ARM64 Wine.
stage builds "the ARM64, 32-bit and 64-bit Windows builds, both ZIPs" windows_builds
# The CI workflow for hosted Windows runners cannot run here: its schema and
# the ZIPs and kit files it names are checked against what the builds made.
stage --needs builds workflow "the Windows runners' workflow validates and names the ZIPs CPack makes" \
    bash scripts/check-workflow.sh
e2e=scripts/e2e-stages.sh
# Where the end-to-end stages note what they ran, for the coverage stage.
LAUNCH_CELLS="$(realpath -m "$logs/cells")"
export LAUNCH_CELLS
wines=8
export LAUNCH_WINEPREFIX="$PWD/build/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wineprefix64"
stage guards "the test command's own guards, each fed its fault" bash scripts/self-test.sh
# The Wine stages in two lanes at once, one per Wine, beside the host's
# unit tests: a Wine stage waits on its programs far more than it computes
# (a stage took about as long on 2 cores as on 15), so the lanes overlap
# even on 2 cores. Each lane keeps
# prefixes of its own, and with CI=true removes them when it ends (about
# 5.7 GB of Wine 8's, 2.6 GB of Wine 10's). Each stage that starts Wine has
# a bound, several times its usual time on a machine of two cores
# (docs/development.md).
lane_wine8() {
    export LAUNCH_WINEPREFIX="$PWD/build/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wineprefix64"
    stage --bound 900 --needs builds wine32 "32-bit exes: the package, code page 932, batch files" bash $e2e suite windows
    stage --bound 900 --needs builds wine64 "64-bit and 32-bit exes in a 64-bit prefix: 932, batch, System32" bash $e2e suite windows64
    # The kit stages unzip into a folder named with a space, a letter beyond
    # ASCII and CJK, with such a %TEMP%; the 64-bit ones each ZIP into a folder
    # of its own, as Explorer proposes.
    stage --bound 2400 --needs builds kit32 "the check kit from its ZIPs, 32-bit Wine prefix" \
        bash $e2e kit win32 "$PWD/build/wineprefix-kit" names
    stage --bound 2400 --needs builds kit64 "the check kit from its ZIPs side by side, 64-bit prefix" \
        bash $e2e kit win64 "$PWD/build/wineprefix-kit64" explorer names
    stage --bound 600 --needs builds kit-legacy "the check kit on a launch.exe without the UTF-8 code page" \
        bash $e2e kit win32 "$PWD/build/wineprefix-kit" legacy
    stage --bound 600 --needs builds freestanding "the check without a C runtime, both prefixes" bash $e2e freestanding
    # What Wine takes and Windows refuses: the flags of each text conversion
    # the exes make, read from Wine 8's relay trace (the same source builds
    # every exe; the trace needs no second Wine).
    stage --bound 600 --needs builds relay "each text conversion the exes make takes the flags Windows documents (relay trace)" \
        bash scripts/relay-contract.sh
    if [ "${CI:-}" = true ]; then rm -rf build/wineprefix*; fi
    # The ARM64 exes, under Debian 13's ARM64 Wine run by qemu-user (a
    # launch takes seconds there, so the check is short); in this lane,
    # the shorter without them. A Debian 13 Wine: left out with Wine 10.
    [ "$skip_wine10" = no ] || return 0
    export LAUNCH_WINEPREFIX64="$PWD/build/arm64/wineprefix64"
    stage --bound 2400 arm64-root "Debian 13's ARM64 Wine in a root of its own, made once" \
        bash scripts/debian-root.sh arm64 ensure
    stage --bound 900 --needs builds --needs arm64-root arm64 "ARM64 Wine: check64a.exe from the ZIPs, ARM64 exes" \
        bash scripts/debian-root.sh arm64 run bash $e2e freestanding arm64
}
lane_wine10() {
    local w10="bash scripts/debian-root.sh wine10 run"
    export LAUNCH_WINEPREFIX="$PWD/build/wine10/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wine10/wineprefix64"
    stage --bound 2400 wine10-root "Debian 13's Wine 10 in a root of its own, made once" \
        bash scripts/debian-root.sh wine10 ensure
    stage --bound 2400 --needs builds --needs wine10-root kit10-32 "Wine 10: the check kit from its ZIPs, 32-bit prefix" \
        $w10 bash $e2e kit win32 "$PWD/build/wine10/wineprefix-kit" names
    stage --bound 2400 --needs builds --needs wine10-root kit10-64 "Wine 10: the check kit, ZIPs side by side, 64-bit prefix" \
        $w10 bash $e2e kit win64 "$PWD/build/wine10/wineprefix-kit64" explorer names
    stage --bound 600 --needs builds --needs wine10-root freestanding10 "Wine 10: the check without a C runtime, both prefixes" $w10 bash $e2e freestanding
    # (Its suites after its kits: the other lane runs its own suites first,
    # and two suites never run at once.)
    stage --bound 900 --needs builds --needs wine10-root wine10-32 "Wine 10: 32-bit exes: the package, code page 932, batch" $w10 bash $e2e suite windows
    stage --bound 900 --needs builds --needs wine10-root wine10-64 "Wine 10: 64-bit prefix: 932, batch, System32" $w10 bash $e2e suite windows64
    if [ "${CI:-}" = true ]; then rm -rf build/wine10; fi
}
# LAUNCH_SKIP_WINE10=1 leaves the Debian 13 Wines out of a quick local run;
# CI never does.
skip_wine10=no
if [ "${LAUNCH_SKIP_WINE10:-}" = 1 ] && [ "${CI:-}" != true ]; then
    skip_wine10=yes
    run_lanes lane_wine8 lane_host
    summary+=("$(printf '%-14s %s' wine10 "skipped: LAUNCH_SKIP_WINE10=1, Wine 10 and the ARM64 Wine (counted in no total)")")
else
    run_lanes lane_wine8 lane_wine10 lane_host
    wines="8 10"
fi
# Every group ran, for every exe, in each prefix layout, under each Wine.
stage coverage "each group ran somewhere for each exe, prefix and Wine" bash scripts/coverage.sh "$LAUNCH_CELLS" $wines
stage reproducible "two clean builds of the commit give the same exes" bash scripts/check-reproducible.sh

for c in "${chosen_stages[@]}"; do
    grep -qxF "$c" <<<"$(printf '%s\n' "${ran_stages[@]}")" && continue
    summary+=("$(printf '%-14s %s' "$c" "FAIL: no stage of that name")")
    total_failed=$((total_failed + 1))
done
printf '\n==== verdict (logs in %s)\n' "$logs"
printf '%s\n' "${summary[@]}"
[ -z "$first_failure" ] || printf 'first to fail: %s\n' "$first_failure"
printf '%d passed, %d failed\n' "$total_passed" "$total_failed"
[ "$total_failed" -eq 0 ]
