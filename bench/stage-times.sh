#!/usr/bin/env bash
# The test command's time, stage by stage: RUNS runs of `bash .ci/run`
# (CI=true), each in a fresh clone of this clone's HEAD under build/, one
# after another, each pinned to the processors CPUS (taskset's list; all
# by default). Prints each run's closing count and wall time as it ends,
# then a table: each stage's seconds in each run, and the wall times.
# Usage: bench/stage-times.sh [RUNS] [CPUS]   (RUNS 3 by default)
# LAUNCH_BENCH_LOAD=N first starts N busy loops on the processors that are
# not in CPUS (the machine's other cores busy), ended when it ends.
# A run that fails is shown with its verdict; the status is then 1.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
runs=${1:-3}
cpus=${2:-0-$(($(nproc) - 1))}
base=$(mktemp -d "$PWD/build/stage-times.XXXXXX")
loads=()
cleanup() {
    for p in "${loads[@]}"; do kill "$p" 2>/dev/null; done
    rm -rf "$base"
}
trap cleanup EXIT
# A taskset list ("0,1", "0-3") as one number a line.
expand_cpus() {
    local part
    for part in ${1//,/ }; do
        case $part in *-*) seq "${part%-*}" "${part#*-}" ;; *) echo "$part" ;; esac
    done
}
if [ "${LAUNCH_BENCH_LOAD:-0}" -gt 0 ]; then
    others=$(seq 0 $(($(nproc) - 1)) | grep -vxF -f <(expand_cpus "$cpus") | paste -sd, -)
    for _ in $(seq 1 "$LAUNCH_BENCH_LOAD"); do
        if [ -n "$others" ]; then
            taskset -c "$others" bash -c 'while :; do :; done' &
        else
            bash -c 'while :; do :; done' &
        fi
        loads+=($!)
    done
    echo "load: $LAUNCH_BENCH_LOAD busy loops on processors ${others:-all}; the runs on $cpus"
fi
status=0
for i in $(seq 1 "$runs"); do
    clone="$base/run-$i"
    git clone -q . "$clone" || exit 2
    started=$(date +%s)
    (cd "$clone" && CI=true taskset -c "$cpus" bash .ci/run) >"$base/run-$i.log" 2>&1
    rc=$?
    wall[i]=$(($(date +%s) - started))
    tr -d '\r' <"$base/run-$i.log" | sed -n '/^==== verdict/,$p' | tail -n +2 >"$base/verdict-$i.txt"
    echo "run $i: $(tail -1 "$base/verdict-$i.txt"), $((wall[i])) s (status $rc)"
    if [ "$rc" -ne 0 ]; then
        status=1
        grep -E '^first to fail|FAIL' "$base/verdict-$i.txt" | head -5 | sed 's/^/  /'
    fi
    rm -rf "$clone"
done
# The table: a stage a line, its seconds in each run.
printf '\n%-16s' stage
for i in $(seq 1 "$runs"); do printf ' %7s' "run $i"; done
printf '\n'
awk '/ passed, [0-9]+ failed +[0-9]+ s/ {print $1}' "$base/verdict-1.txt" | while read -r name; do
    printf '%-16s' "$name"
    for i in $(seq 1 "$runs"); do
        printf ' %7s' "$(awk -v n="$name" '$1 == n {for (f = NF; f > 0; f--) if ($f == "s") {print $(f - 1); exit}}' \
            "$base/verdict-$i.txt")"
    done
    printf '\n'
done
printf '%-16s' "wall time"
for i in $(seq 1 "$runs"); do printf ' %7s' "${wall[i]}"; done
printf '\n'
exit $status
