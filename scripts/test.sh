#!/usr/bin/env bash
# Runs every test: host unit tests against the fake platform, then the
# end-to-end tests of the real launcher exes under Wine. Every stage runs,
# labelled, even after one fails; the end is one line per stage (its counts
# and seconds) and the closing count over all of them. Exit status 0 only
# when nothing failed.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

logs=build/test-logs
rm -rf "$logs"
mkdir -p "$logs"
summary=()
total_passed=0
total_failed=0

# stage NAME WHAT COMMAND...: runs COMMAND with its output shown and kept,
# then counts what it ran by the output's own summary lines (ctest's,
# GoogleTest's, one line per fuzz target or reproducible exe). A command
# that fails without a failed count counts as one failure.
stage() {
    local name=$1 what=$2
    shift 2
    local log="$logs/$name.log" started=$SECONDS
    printf '\n==== %s: %s\n' "$name" "$what"
    "$@" 2>&1 | tee "$log"
    local rc=${PIPESTATUS[0]} passed=0 failed=0 line
    if line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1) && [ -n "$line" ]; then
        local out_of bad
        out_of=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
        bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
        passed=$((out_of - bad))
        failed=$bad
    elif line=$(tr -d '\r' <"$log" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -1) && [ -n "$line" ]; then
        passed=${line%% passed*}
        failed=$(sed -E 's/.*passed, ([0-9]+) failed/\1/' <<<"$line")
    elif grep -qE '^\[  PASSED  \] [0-9]+ tests?' "$log"; then
        passed=$(awk '/^\[  PASSED  \] [0-9]+ test/ {n += $4} END {print n + 0}' "$log")
        failed=$(awk '/^\[  FAILED  \] [0-9]+ tests?,/ {n += $4} END {print n + 0}' "$log")
    else
        passed=$(grep -cE '^fuzz .* ok:|^reproducible: two clean builds' "$log")
        failed=$(grep -cE '^fuzz .* FINDING:|^reproducible: FAILED' "$log")
    fi
    if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then failed=1; fi
    # A stage with nothing to count (the builds) is one check.
    if [ "$rc" -eq 0 ] && [ "$passed" -eq 0 ] && [ "$failed" -eq 0 ]; then passed=1; fi
    summary+=("$(printf '%-14s %-62s %5d passed, %d failed  %4d s' "$name" "$what" "$passed" "$failed" \
        $((SECONDS - started)))")
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    return 0
}

# The unit suites under valgrind memcheck: no memory error of any kind.
valgrind_units() {
    local t status=0
    for t in unit_tests unit_tests_wait; do
        valgrind --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite \
            "build/host/$t" --gtest_brief=1 || status=1
    done
    return $status
}

build_and_test() {
    cmake --preset "$1" && cmake --build --preset "$1" && ctest --preset "$1"
}

# The ARM64 build's CTest cases are its exe checks; its exes run in the
# arm64 stage. Then the two ZIPs, made by CPack from all three builds (the
# release and the check kit), which the package check and the kit stages
# read.
windows_builds() {
    cmake --preset windows-arm64 && cmake --build --preset windows-arm64 && ctest --preset windows-arm64 &&
        cmake --preset windows && cmake --build --preset windows &&
        cmake --preset windows64 && cmake --build --preset windows64 &&
        cmake --build --preset windows --target package
}

stage docs "every link in README.md and docs/ resolves" bash scripts/check-links.sh
stage host "unit tests against the fake platform" build_and_test host
stage valgrind "the same unit tests under valgrind memcheck" valgrind_units
# As a 32-bit program: handles and pointers of 4 bytes, as in launch.exe.
stage host32 "the unit tests built as a 32-bit program" build_and_test host32
stage sanitize "the unit tests under AddressSanitizer and UBSan" build_and_test sanitize
stage fuzz "each fuzz target for ${LAUNCH_FUZZ_SECONDS:-30} s" bash scripts/fuzz.sh "${LAUNCH_FUZZ_SECONDS:-30}"

# The Windows builds and their end-to-end groups under Wine: the check kit
# from its ZIPs runs every group that a user's system can run, in a 32-bit
# prefix (the 32-bit exes) and in a 64-bit one with the WOW64 layout of
# current Windows (the 64-bit exes and the 32-bit ones again); CTest's
# suites run the groups that need the project's own prefixes. All of it under Debian 12's Wine 8, then
# again under Debian 13's Wine 10, each Wine in prefixes of its own; last
# the ARM64 exes under Debian 13's ARM64 Wine.
stage builds "the ARM64, 32-bit and 64-bit Windows builds, both ZIPs" windows_builds
e2e=scripts/e2e-stages.sh
export LAUNCH_WINEPREFIX="$PWD/build/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wineprefix64"
stage wine32 "32-bit exes: the package, code page 932, batch files" bash $e2e suite windows
stage wine64 "64-bit and 32-bit exes in a 64-bit prefix: 932, batch, System32" bash $e2e suite windows64
stage kit32 "the check kit from its ZIPs, 32-bit Wine prefix" bash $e2e kit win32 "$PWD/build/wineprefix-kit"
stage kit64 "the check kit from its ZIPs, 64-bit Wine prefix" bash $e2e kit win64 "$PWD/build/wineprefix-kit64"
stage kit-legacy "the check kit on a launch.exe without the UTF-8 code page" \
    bash $e2e kit win32 "$PWD/build/wineprefix-kit" legacy
stage freestanding "the check without a C runtime, both prefixes" bash $e2e freestanding

# A fresh clone's prefixes of one Wine (8 GB of them) go before the next
# Wine makes its own; a working copy keeps them warm.
if [ "${CI:-}" = true ]; then rm -rf build/wineprefix*; fi

# LAUNCH_SKIP_WINE10=1 leaves the Debian 13 Wines out of a quick local run;
# CI never does.
if [ "${LAUNCH_SKIP_WINE10:-}" = 1 ] && [ "${CI:-}" != true ]; then
    summary+=("$(printf '%-14s %s' wine10 "skipped: LAUNCH_SKIP_WINE10=1, Wine 10 and the ARM64 Wine (counted in no total)")")
else
    w10="bash scripts/debian-root.sh wine10 run"
    export LAUNCH_WINEPREFIX="$PWD/build/wine10/wineprefix" LAUNCH_WINEPREFIX64="$PWD/build/wine10/wineprefix64"
    stage wine10-root "Debian 13's Wine 10 in a root of its own, made once" bash scripts/debian-root.sh wine10 ensure
    stage wine10-32 "Wine 10: 32-bit exes: the package, code page 932, batch" $w10 bash $e2e suite windows
    stage wine10-64 "Wine 10: 64-bit prefix: 932, batch, System32" $w10 bash $e2e suite windows64
    stage kit10-32 "Wine 10: the check kit from its ZIPs, 32-bit prefix" \
        $w10 bash $e2e kit win32 "$PWD/build/wine10/wineprefix-kit"
    stage kit10-64 "Wine 10: the check kit from its ZIPs, 64-bit prefix" \
        $w10 bash $e2e kit win64 "$PWD/build/wine10/wineprefix-kit64"
    stage freestanding10 "Wine 10: the check without a C runtime, both prefixes" $w10 bash $e2e freestanding
    # The ARM64 exes, under Debian 13's ARM64 Wine run by qemu-user (a
    # launch takes seconds there, so the check is short).
    if [ "${CI:-}" = true ]; then rm -rf build/wine10; fi
    export LAUNCH_WINEPREFIX64="$PWD/build/arm64/wineprefix64"
    stage arm64-root "Debian 13's ARM64 Wine in a root of its own, made once" \
        bash scripts/debian-root.sh arm64 ensure
    stage arm64 "ARM64 Wine: check64a.exe from the ZIPs, ARM64 exes" \
        bash scripts/debian-root.sh arm64 run bash $e2e freestanding arm64
fi
stage reproducible "two clean builds of the commit give the same exes" bash scripts/check-reproducible.sh

printf '\n==== verdict (logs in %s)\n' "$logs"
printf '%s\n' "${summary[@]}"
printf '%d passed, %d failed\n' "$total_passed" "$total_failed"
[ "$total_failed" -eq 0 ]
