# shellcheck shell=bash
# A stage of the test command (scripts/test.sh, sourced; the guards stage
# feeds it its faults): run, shown, kept in $logs/NAME.log, and counted
# into summary, total_passed, total_failed and first_failure. The caller
# sets logs (the folder of the logs).
: "${logs:?the folder of the stage logs}"

# At a stage's bound: what it was doing, and every Wine process of its
# prefixes ended (a Debian 13 root's end with their namespace when its run
# is stopped).
over_bound() {
    local name=$1 bound=$2 cases=$3 p
    echo "FAIL $name: still running after its bound of $bound s, so it was stopped"
    if [ -s "$cases" ]; then
        echo "the cases it started last (exe group/case), the last one still running:"
        tail -5 "$cases" | sed 's/^/  /'
    else
        echo "it started no case of the end-to-end groups; its output so far is above"
    fi
    # (Its own lane's prefixes: the other lane's stages go on.)
    for p in "${LAUNCH_WINEPREFIX:-$PWD/build/wineprefix}"* "${LAUNCH_WINEPREFIX64:-$PWD/build/wineprefix64}"*; do
        [ -f "$p/system.reg" ] && WINEPREFIX="$p" wineserver -k 2>/dev/null
    done
    return 0
}

# stage [--bound SECONDS] [--needs STAGE]... NAME WHAT COMMAND...: runs COMMAND with its output
# shown and kept, then counts what it ran by the log's last line, "N passed,
# N failed", which every stage's command prints as it ends (counts.sh). A
# log that ends otherwise (empty, cut off, written on a full disk) is a
# failure, whatever the status; so is a command that fails without a
# failed count. With a bound, COMMAND (a program, not a function) and
# everything it started are stopped at SECONDS, and the stage fails saying
# so. COMMAND gets LAUNCH_STAGE (the stage's name), LAUNCH_STAGE_TAG (this
# run's and the stage's, by which what it left running is found) and LAUNCH_CASE_LOG
# (where the rig notes each case as it starts). The first stage to fail is
# named in the verdict, with its first FAIL line or its reason. With
# --needs, a stage whose STAGE failed in this run does not run: its lines
# would be about what an earlier run left (another build's exes), so it
# fails, saying why.
first_failure=""
# chosen_stages: when the caller set any, the stages that run; the others
# are left out without a word. ran_stages: the names that ran.
[ -n "${chosen_stages+set}" ] || chosen_stages=()
ran_stages=()
# failed_stages: the names of the stages that failed in this run.
failed_stages=()

# Every process the stage NAME left running (its environment holds
# LAUNCH_STAGE_TAG=RUN/NAME: Wine's processes, the cases' programs among them, a
# wineserver), ended, and named on one line; nothing when none is left.
# (A check killed part way can leave a case's program that Wine had not
# yet put in the check's job, which then outlives even its server.)
# (By this run's tag, not the stage's name alone: another test command on
# the machine, from another clone, runs stages of the same names.)
stage_run="$(realpath -m "$logs")/$$"
stage_processes() {
    grep -lxaF "LAUNCH_STAGE_TAG=$stage_run/$1" --null-data /proc/[0-9]*/environ 2>/dev/null |
        sed -E 's#/proc/([0-9]+)/environ#\1#' | grep -vxF -e "$$" -e "$BASHPID"
}
end_what_is_left() {
    local name=$1 pid names="" n=0
    # A prefix's server and services end by themselves a few seconds after
    # its last program.
    for _ in $(seq 1 60); do
        [ -n "$(stage_processes "$name")" ] || return 0
        sleep 0.1
    done
    for pid in $(stage_processes "$name"); do
        names+=" $(tr -d '\n' </proc/"$pid"/comm 2>/dev/null)($pid)"
        kill -KILL "$pid" 2>/dev/null && n=$((n + 1))
    done
    [ "$n" -eq 0 ] || echo "stage $name: ended $n processes it left running:$names"
}

stage() {
    local bound="" needs=""
    while [ "$1" = --bound ] || [ "$1" = --needs ]; do
        if [ "$1" = --bound ]; then
            bound=$(( $2 * ${LAUNCH_BOUND_PERCENT:-100} / 100 ))
        else
            needs+=" $2"
        fi
        shift 2
    done
    local name=$1 what=$2
    shift 2
    if [ ${#chosen_stages[@]} -gt 0 ] && ! printf '%s\n' "${chosen_stages[@]}" | grep -qxF "$name"; then
        return 0
    fi
    ran_stages+=("$name")
    local log="$logs/$name.log" cases started=$SECONDS why=""
    cases=$(realpath -m "$logs/$name.cases")
    printf '\n==== %s: %s\n' "$name" "$what"
    local need reason=""
    for need in $needs; do
        printf '%s\n' "${failed_stages[@]}" | grep -qxF "$need" || continue
        reason="the $need stage it needs failed"
        [ "$need" != builds ] || reason="the build it needs failed"
        break
    done
    if [ -n "$reason" ]; then
        printf 'FAIL %s: not run: %s\n0 passed, 1 failed\n' "$name" "$reason" | tee "$log"
        failed_stages+=("$name")
        [ -n "$first_failure" ] || first_failure="$name: not run: $reason"
        summary+=("$(printf '%-14s %-62s %5d passed, %d failed  %4d s' "$name" "$what" 0 1 0)")
        total_failed=$((total_failed + 1))
        record_stage "$name" 0 1 "$name: not run: $reason"
        return 0
    fi
    if [ -n "$bound" ]; then
        LAUNCH_STAGE=$name LAUNCH_STAGE_TAG=$stage_run/$name LAUNCH_CASE_LOG=$cases \
            timeout --kill-after=30 "$bound" "$@" 2>&1 | tee "$log"
    else
        LAUNCH_STAGE=$name LAUNCH_STAGE_TAG=$stage_run/$name "$@" 2>&1 | tee "$log"
    fi
    local rc=${PIPESTATUS[0]} passed=0 failed=0 last left
    last=$(tr -d '\r' <"$log" 2>/dev/null | grep -v '^[[:space:]]*$' | tail -1)
    left=$(end_what_is_left "$name")
    [ -z "$left" ] || echo "$left" | tee -a "$log.left"
    if [ -n "$bound" ] && { [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; }; then
        over_bound "$name" "$bound" "$cases" 2>&1 | tee -a "$log"
        rc=1
        why="still running after its bound of $bound s"
    fi
    if [[ $last =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
        passed=${BASH_REMATCH[1]}
        failed=${BASH_REMATCH[2]}
    else
        echo "FAIL $name: its log ($log) does not end with its count, 'N passed, N failed': it is empty," \
            "cut off or damaged (a full disk?); its last line: '${last:0:120}'"
        failed=1
        why=${why:-"its log does not end with its count (empty, cut off or damaged)"}
    fi
    if [ "$rc" -ne 0 ] && [ "$failed" -eq 0 ]; then
        failed=1
        why="status $rc without a failed count"
    fi
    if [ "$failed" -gt 0 ] && [ -z "$first_failure" ]; then
        local first
        first=$(tr -d '\r' <"$log" 2>/dev/null | grep -m1 '^FAIL' | cut -c1-160)
        first_failure="$name: ${first:-${why:-status $rc}}"
    fi
    summary+=("$(printf '%-14s %-62s %5d passed, %d failed  %4d s%s' "$name" "$what" "$passed" "$failed" \
        $((SECONDS - started)) "${left:+ (ended what it left running)}")")
    total_passed=$((total_passed + passed))
    total_failed=$((total_failed + failed))
    [ "$failed" -eq 0 ] || failed_stages+=("$name")
    local own_first=""
    [ "$failed" -eq 0 ] || own_first="$name: $(tr -d '\r' <"$log" 2>/dev/null | grep -m1 '^FAIL' | cut -c1-160)"
    [ "$failed" -eq 0 ] || [ "$own_first" != "$name: " ] || own_first="$name: ${why:-status $rc}"
    record_stage "$name" "$passed" "$failed" "$own_first"
    return 0
}

# In a lane (run_lanes), what a stage came to, one line in the lane's
# results: NAME, its counts, its summary line, its first failure.
record_stage() {
    [ -n "${lane_results:-}" ] || return 0
    printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "${summary[-1]}" "$4" >>"$lane_results"
}

# run_lanes FUNCTION...: each FUNCTION (its stage calls) at once with the
# others, in a subshell of its own; the first lane's output is shown as it
# comes, each other lane's once it ended, and then their stages count in
# the lanes' order, as if they had run one after another.
run_lanes() {
    local lane n=0 pids=() names=("$@")
    for lane in "$@"; do
        n=$((n + 1))
        : >"$logs/lane-$n.results"
        (lane_results="$logs/lane-$n.results" "$lane") >"$logs/lane-$n.out" 2>&1 </dev/null &
        pids+=($!)
    done
    tail -n +1 -f --pid="${pids[0]}" "$logs/lane-1.out"
    for n in "${!pids[@]}"; do wait "${pids[$n]}"; done
    for n in $(seq 2 ${#pids[@]}); do
        printf '\n==== (the %s lane, which ran beside the first)\n' "${names[$((n - 1))]#lane_}"
        cat "$logs/lane-$n.out"
    done
    local stage_name passed failed line first
    for n in $(seq 1 ${#pids[@]}); do
        while IFS=$'\t' read -r stage_name passed failed line first; do
            ran_stages+=("$stage_name")
            summary+=("$line")
            total_passed=$((total_passed + passed))
            total_failed=$((total_failed + failed))
            [ "$failed" -eq 0 ] || failed_stages+=("$stage_name")
            [ -n "$first_failure" ] || first_failure=$first
        done <"$logs/lane-$n.results"
    done
}
