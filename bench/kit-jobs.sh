#!/usr/bin/env bash
# Benchmark of the check kit's side-by-side cases: check.exe from the ZIPs,
# all six exes, in a 64-bit Wine prefix of its own, once with each set of
# arguments given, one after another; prints each run's time and closing
# count, and each run's time against the first's.
# Usage: bench/kit-jobs.sh [ROUNDS] [-- ARGS1 -- ARGS2 ...]
# Without ARGS: "--jobs 1" against no arguments (one worker per processor).
# LAUNCH_BENCH_LOAD=N first starts N busy loops (every core busy: nproc),
# ended when it ends. Needs the builds' ZIPs (bash scripts/test.sh builds).
set -euo pipefail
cd "$(dirname "$0")/.."
rounds=1
if [ $# -gt 0 ] && [ "$1" != "--" ]; then rounds=$1; shift; fi
runs=()
current=""
started=no
for a in "$@"; do
    if [ "$a" = "--" ]; then
        [ "$started" = yes ] && runs+=("$current")
        current=""
        started=yes
    else
        current="${current:+$current }$a"
    fi
done
[ "$started" = yes ] && runs+=("$current")
[ ${#runs[@]} -gt 0 ] || runs=("--jobs 1" "")
zips=(build/windows/launch-*-windows.zip build/windows/launch-*-windows-check.zip)
for z in "${zips[@]}"; do [ -f "$z" ] || { echo "kit-jobs: no $z; run bash scripts/test.sh builds" >&2; exit 2; }; done
dir=$(mktemp -d)
prefix="$PWD/build/wineprefix-bench64"
loads=()
cleanup() {
    for p in "${loads[@]}"; do kill "$p" 2>/dev/null || true; done
    LAUNCH_WINEARCH=win64 WINEPREFIX=$prefix cmake/wine-run.sh --stop || true
    rm -rf "$dir"
}
trap cleanup EXIT
for z in "${zips[@]}"; do (cd "$dir" && cmake -E tar xf "$OLDPWD/$z"); done
checks=$(echo "$dir"/launch-*/check)
for _ in $(seq 1 "${LAUNCH_BENCH_LOAD:-0}"); do
    (while :; do :; done) &
    loads+=($!)
done
echo "kit-jobs: $(nproc) processors, ${LAUNCH_BENCH_LOAD:-0} busy loops, $rounds round(s)"
# Made, then stopped: each run's server starts with that run's display.
LAUNCH_WINEARCH=win64 WINEPREFIX=$prefix cmake/wine-run.sh --warm >/dev/null
LAUNCH_WINEARCH=win64 WINEPREFIX=$prefix cmake/wine-run.sh --stop
for round in $(seq 1 "$rounds"); do
    first=""
    for args in "${runs[@]}"; do
        start=$(date +%s.%N)
        # shellcheck disable=SC2086 # the words of one run's arguments
        LAUNCH_WINEARCH=win64 WINEPREFIX=$prefix cmake/with-xvfb.sh cmake/wine-run.sh "$checks/check.exe" $args \
            >"$dir/out.txt" 2>&1 || true
        end=$(date +%s.%N)
        took=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
        # The exes' lines and each group's count, in the order shown (a
        # launch tried a second time under load is no difference).
        grep -aE '^[a-z0-9-]+\.exe|^  [a-z0-9-]+ +([0-9]+ passed|skipped)' "$dir/out.txt" | tr -d '\r' |
            sed 's/, [0-9]* tried a second time$//' >"$dir/groups.txt" || true
        same="the first"
        if [ -z "$first" ]; then
            first=$took
            cp "$dir/groups.txt" "$dir/first-groups.txt"
        elif cmp -s "$dir/groups.txt" "$dir/first-groups.txt"; then
            same="same groups, order and counts as the first"
        else
            mkdir -p build/bench-kit-jobs
            cp "$dir/out.txt" "build/bench-kit-jobs/round$round-differs.txt"
            cp "$dir/first-groups.txt" "build/bench-kit-jobs/round$round-first-groups.txt"
            same="GROUPS DIFFER from the first (build/bench-kit-jobs/round$round-differs.txt)"
        fi
        printf 'round %s  check.exe %-10s %7s s  %s of the first  %s  (%s)\n' "$round" "${args:-(default)}" "$took" \
            "$(awk -v a="$took" -v b="$first" 'BEGIN { printf "%.2f", a / b }')" "$(tail -1 "$dir/out.txt" | tr -d '\r')" \
            "$same"
        grep -a '^FAIL' "$dir/out.txt" | head -5 || true
        grep -qaE '^[0-9]+ passed, [0-9]+ failed' "$dir/out.txt" || tail -5 "$dir/out.txt"
    done
done
