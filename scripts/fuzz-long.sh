#!/usr/bin/env bash
# The long fuzz run: each target until it has executed RUNS inputs in all
# (default 10,000,000), split over parallel instances that share a corpus.
# Prints executions, speed and findings per target.
# Usage: scripts/fuzz-long.sh [RUNS] [INSTANCES]
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-10000000}"
instances="${2:-3}"
if ! { cmake --preset sanitize && cmake --build --preset sanitize; } >/tmp/launch-fuzz-build.log 2>&1; then
    cat /tmp/launch-fuzz-build.log
    exit 1
fi
b=build/sanitize
corpus="$b/corpus-long"
logs="$b/fuzz-long-logs"
rm -rf "$corpus" "$logs"
mkdir -p "$logs"
bash fuzz/seeds.sh "$corpus"
read -r -a targets <<< "${LAUNCH_FUZZ_TARGETS:-road mbcs handles command_block}"
# The whole road slows with the length of PATH it is given; 1 KiB inputs
# still reach the 258- and 260-byte limits.
max_len() { [ "$1" = road ] && echo 1024 || echo 4096; }
start=$(date +%s)
pids=()
for t in "${targets[@]}"; do
    for i in $(seq 1 "$instances"); do
        (cd "$logs" && exec "../fuzz_$t" -runs=$(( (runs + instances - 1) / instances )) -seed="$i" \
            -print_final_stats=1 -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=4096 "../corpus-long/$t" \
            >"$t.$i.log" 2>&1) &
        pids+=("$t:$!")
    done
done
declare -A bad=()
for entry in "${pids[@]}"; do
    t=${entry%%:*}
    wait "${entry#*:}" || bad[$t]=1
done
for t in "${targets[@]}"; do
    execs=0
    speed=0
    for i in $(seq 1 "$instances"); do
        n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$t.$i.log")
        v=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$logs/$t.$i.log")
        execs=$((execs + ${n:-0}))
        speed=$((speed + ${v:-0}))
    done
    printf 'fuzz %-14s %s executions in %s instances, %s per second together, %s s, %s\n' "$t" "$execs" \
        "$instances" "$speed" "$(( $(date +%s) - start ))" "$([ -n "${bad[$t]:-}" ] && echo FINDING || echo 'no finding')"
done
findings=0
for f in "$logs"/crash-* "$logs"/leak-* "$logs"/timeout-* "$logs"/oom-*; do
    [ -e "$f" ] && findings=$((findings + 1))
done
echo "findings (crash/leak/timeout files): $findings"
[ ${#bad[@]} -eq 0 ]
