#!/usr/bin/env bash
# Runs every fuzz target (all at once) from the seed corpus, and fails on
# any finding: each for its number of executions below (what 30 s gave each
# on an idle 2-core machine, so that a busy machine runs the same number),
# or for SECONDS each when given. Prints executions and speed per target.
# Usage: scripts/fuzz.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-}"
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
runs_of() {
    case $1 in road) echo 250000 ;; mbcs) echo 1000000 ;; handles) echo 200000 ;; command_block) echo 65000 ;; esac
}
pids=()
for t in "${targets[@]}"; do
    bound=(-runs="$(runs_of "$t")")
    [ -z "$seconds" ] || bound=(-max_total_time="$seconds")
    (cd "$b/fuzz-logs" && exec "../fuzz_$t" "${bound[@]}" -print_final_stats=1 \
        -max_len="$(max_len "$t")" -timeout=10 -rss_limit_mb=4096 "../corpus/$t" >"$t.log" 2>&1) &
    pids+=($!)
done
passed=0 failed=0
for i in "${!targets[@]}"; do
    t=${targets[$i]}
    if wait "${pids[$i]}"; then result=ok; passed=$((passed + 1)); else result=FINDING; failed=$((failed + 1)); fi
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$b/fuzz-logs/$t.log")
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$b/fuzz-logs/$t.log")
    printf 'fuzz %-14s %s: %s executions, %s per second\n' "$t" "$result" "${execs:-?}" "${speed:-?}"
    if [ "$result" != ok ]; then tail -40 "$b/fuzz-logs/$t.log"; fi
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
