#!/usr/bin/env bash
# Runs every fuzz target for SECONDS each (all at once), from the seed
# corpus, and fails on any finding. Prints executions and speed per target.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
cmake --preset sanitize >/dev/null
if ! cmake --build --preset sanitize >/tmp/launch-fuzz-build.log 2>&1; then
    cat /tmp/launch-fuzz-build.log
    echo "0 passed, 1 failed"
    exit 1
fi
b=build/sanitize
corpus="$b/corpus"
rm -rf "$corpus" "$b/fuzz-logs"
mkdir -p "$b/fuzz-logs"
bash fuzz/seeds.sh "$corpus"
targets=(road mbcs handles command_block)
max_len() { [ "$1" = road ] && echo 1024 || echo 4096; }
pids=()
for t in "${targets[@]}"; do
    (cd "$b/fuzz-logs" && exec "../fuzz_$t" -max_total_time="$seconds" -print_final_stats=1 \
        -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=4096 "../corpus/$t" >"$t.log" 2>&1) &
    pids+=($!)
done
passed=0 failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then result=ok; passed=$((passed + 1)); else result=FINDING; failed=$((failed + 1)); fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$b/fuzz-logs/$t.log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$b/fuzz-logs/$t.log")
    printf 'fuzz %-14s %s: %s executions, %s per second, %s s\n' "$t" "$result" "${execs:-?}" "${speed:-?}" "$seconds"
    if [ "$result" != ok ]; then tail -40 "$b/fuzz-logs/$t.log"; fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
