#!/usr/bin/env bash
# The test command's own guards, each fed the fault it guards against (the
# package check's is CTest's package.zip.planted, the freestanding check's
# a run of scripts/e2e-stages.sh freestanding):
# - cmake/wine-run.sh must run a program that fails at once without Wine's
#   start-up message exactly once, run one that Wine failed to start again,
#   and pass output on while the program still runs;
# - scripts/coverage.sh must fail on a group that ran in no stage, and on a
#   table line it cannot read;
# - scripts/check-workflow.sh must fail on a workflow with a misspelt key,
#   naming it, and on one that names a ZIP CPack does not make (it needs
#   the windows build's ZIPs);
# - scripts/stage.sh must fail a stage whose log does not end with its
#   count (empty, cut off), and one whose status says it failed.
# Runs no Wine.
# Ends with "N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0
ok() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; [ -z "${2:-}" ] || sed 's/^/     /' <<<"$2" | tail -15; failed=$((failed + 1)); }

# ---- wine-run.sh's second tries ------------------------------------------
# A stand-in for wine (LAUNCH_WINE) that counts its runs and behaves as
# MODE says; the prefix is one that needs no making.
prefix="$work/prefix"
mkdir -p "$prefix/drive_c/windows/system32"
: >"$prefix/drive_c/windows/system32/kernel32.dll"
cat >"$work/fake-wine" <<'EOF'
#!/usr/bin/env bash
echo run >>"$FAKE_RUNS"
case "$FAKE_MODE" in
    fails) echo "the program's own error" >&2; exit 3 ;;
    not-started) echo 'Application could not be started, or no application associated with the specified file.' >&2
        echo 'ShellExecuteEx failed: Internal error.' >&2; exit 1 ;;
    not-started-932) printf 'ShellExecuteEx \x82\xaa\x8e\xb8\x94\x73: \x93\xe0\x95\x94\x83\x47\x83\x89\x81\x5b\x82\xc5\x82\xb7\x81\x42\r\n' >&2; exit 1 ;;
    printed-then-message) echo "output of the program"; echo 'ShellExecuteEx failed: Internal error.' >&2; exit 1 ;;
    waits) echo "first line"; for _ in $(seq 1 300); do [ -e "$FAKE_GO" ] && exit 0; sleep 0.1; done; exit 9 ;;
esac
EOF
chmod +x "$work/fake-wine"
# MODE EXPECTED-RUNS EXPECTED-STATUS WHAT
while read -r mode runs status what; do
    : >"$work/runs"
    out=$(WINEPREFIX=$prefix LAUNCH_WINE="$work/fake-wine" FAKE_RUNS="$work/runs" FAKE_MODE=$mode \
        cmake/wine-run.sh prog.exe 2>&1)
    rc=$?
    got_runs=$(wc -l <"$work/runs")
    if [ "$got_runs" -eq "$runs" ] && [ "$rc" -eq "$status" ]; then
        ok "wine-run: $what: $runs run(s), status $status"
    else
        fail "wine-run: $what: expected $runs run(s), status $status; got $got_runs, status $rc" "$out"
    fi
done <<'EOF'
fails                1 3 a program that fails at once without Wine's message
not-started          3 1 Wine's start-up failure with no output
not-started-932      3 1 the same failure in Japanese, as under ja_JP.UTF-8
printed-then-message 1 1 Wine's message after output of the program's own
EOF
# Output passed on while the program runs: the stand-in goes on only once
# its first line has come through (or fails after 30 s).
: >"$work/runs"
rm -f "$work/go"
WINEPREFIX=$prefix LAUNCH_WINE="$work/fake-wine" FAKE_RUNS="$work/runs" FAKE_MODE=waits FAKE_GO="$work/go" \
    cmake/wine-run.sh prog.exe >"$work/streamed" 2>&1 &
runner=$!
for _ in $(seq 1 300); do
    grep -q "first line" "$work/streamed" && break
    sleep 0.1
done
seen_early=no
grep -q "first line" "$work/streamed" && seen_early=yes
: >"$work/go"
wait "$runner"
rc=$?
if [ "$seen_early" = yes ] && [ "$rc" -eq 0 ]; then
    ok "wine-run: output passed on while the program still runs"
else
    fail "wine-run: output passed on while the program still runs (seen before its end: $seen_early, status $rc)" \
        "$(cat "$work/streamed")"
fi

# ---- the coverage table ------------------------------------------------------
table="$work/table.cpp"
printf '        {"tail", EVERY_EXE, tail_group},\n        {"wait", WAITING_EXES, wait_group},\n        {"widths", TWO_WIDTHS, widths_group},\n' >"$table"
printf 'launch\tlaunch\twindows\t32\tx86\tshows\t-\nlaunchwait\tlaunchwait\twindows\t32\tx86\thides\twaits\n' \
    >"$work/exes.tsv"
printf 'launch64\tlaunch\twindows64\t64\tamd64\tshows\t-\n' >>"$work/exes.tsv"
mkdir -p "$work/cells"
cat >"$work/cells/all.tsv" <<'EOF'
8 win32 launch tail ran kit32
8 win32 launchwait tail skipped kit32
8 win32 launchwait tail ran wine32
8 win32 launchwait wait ran kit32
8 win64 launch tail ran kit64
8 win64 launchwait tail ran kit64
8 win64 launch64 tail failed kit64
8 win64 launchwait wait ran kit64
8 win64 launch widths ran kit64
8 win64 launchwait widths ran kit64
8 win64 launch64 widths ran kit64
EOF
coverage() { bash scripts/coverage.sh --table "$1" --exes "$work/exes.tsv" "$2" 8; }
cp "$work/cells/all.tsv" "$work/all-cells.tsv"
if out=$(coverage "$table" "$work/cells"); then
    ok "coverage: every cell ran somewhere (one after a skip, one failing)"
else
    fail "coverage: every cell ran somewhere (one after a skip, one failing)" "$out"
fi
# One record taken away at a time: the stage fails, naming the cell. (The
# wait group's cell of the exe that waits, and a group of two widths in
# the 64-bit prefix: a misread "waits" column or scope applies them nowhere.)
while IFS='|' read -r record cell what; do
    grep -vxF "$record" "$work/all-cells.tsv" >"$work/cells/all.tsv"
    if out=$(coverage "$table" "$work/cells"); then
        fail "coverage: $what fails" "$out"
    elif grep -qF "$cell" <<<"$out"; then
        ok "coverage: $what fails, named"
    else
        fail "coverage: $what fails, named ($cell)" "$out"
    fi
done <<'EOF_ROWS'
8 win32 launchwait tail ran wine32|launchwait in the win32 prefix under Wine 8: tail|a group skipped and run nowhere else
8 win32 launchwait wait ran kit32|launchwait in the win32 prefix under Wine 8: wait|the wait group not run for an exe that waits
8 win64 launch64 widths ran kit64|launch64 in the win64 prefix under Wine 8: widths|a group of two widths not run in the 64-bit prefix
EOF_ROWS
cp "$work/all-cells.tsv" "$work/cells/all.tsv"
# A group line it cannot read, with every cell there: it fails for the line.
printf '        {"tail", EVERY_EXE, tail_group},\n        {"wait" , WAITING_EXES, wait_group},\n' >"$work/bad.cpp"
if out=$(coverage "$work/bad.cpp" "$work/cells"); then
    fail "coverage: a group line it cannot read fails" "$out"
elif grep -qF 'cannot read the groups' <<<"$out"; then
    ok "coverage: a group line it cannot read fails, named"
else
    fail "coverage: a group line it cannot read fails, named" "$out"
fi

# ---- the workflow check ------------------------------------------------------
# Each row plants one fault in a copy of the workflow (a sed script), which
# the check must refuse, saying TEXT; the workflow as it stands passes, and
# every sed script changed its copy.
wf=.github/workflows/windows-check.yml
planted=0 unplanted=""
# NAME|SED|TEXT
while IFS='|' read -r name script text; do
    [ -n "$name" ] || continue
    planted=$((planted + 1))
    sed -E "$script" "$wf" >"$work/planted-$planted.yml"
    cmp -s "$wf" "$work/planted-$planted.yml" && unplanted+=" $name;"
    printf '%s|%s\n' "$name" "$text" >>"$work/planted.txt"
done <<'EOF_ROWS'
a misspelt key (runs_on)|0,/^    runs-on: windows-11-arm$/s//    runs_on: windows-11-arm/|Additional property 'runs_on' is not allowed
a ZIP name CPack does not make|s/launch-\*-windows-check\.zip/launch-*-win-check.zip/|launch-*-win-check.zip matches none of CPack's ZIPs
a retired runner label (windows-2019)|s/image: \[windows-2022, /image: [windows-2019, /|runs-on windows-2019: not a label
a misspelt ARM label (windows-11-arm64)|s/runs-on: windows-11-arm$/runs-on: windows-11-arm64/|runs-on windows-11-arm64: not a label
an action tag that does not exist (checkout@v4.9.9)|s/actions\/checkout@[0-9a-f]{40} # v7.0.1/actions\/checkout@v4.9.9 # v4.9.9/|uses actions/checkout@v4.9.9, not pinned to a full commit SHA
report paths under nowhere/|0,/path: unzipped\/reports\//s//path: nowhere\/reports\//|path nowhere/reports/: kept from outside the folder
an && list in a run block|s/^          cmake --preset host$/          cmake --preset host \&\& cmake --build --preset host/|or || list in its run block
always() for !cancelled()|0,/\$\{\{ !cancelled\(\) \}\}/s//${{ always() }}/|always() (it also runs when the run is cancelled)
a PowerShell block that a failing program does not stop|0,/^          \$PSNativeCommandUseErrorActionPreference = \$true$/{//d}|does not begin with $PSNativeCommandUseErrorActionPreference
a checkout that keeps its token|/persist-credentials: false/d|the checkout keeps its token
no cancelling of an overtaken run|s/cancel-in-progress: true/cancel-in-progress: false/|no concurrency with cancel-in-progress: true
push on every branch|/^    branches: \[main\]$/d|on.push: no branches
a check step without a time bound|0,/^        timeout-minutes: 40$/{//d}|runs a check without timeout-minutes
run steps under the container's sh -e|/^defaults:$/,/^    shell: bash$/d|runs under the default shell
a ZIP kept from outside build/windows|s#^            build/windows/launch-\*-windows\.zip$#            build/win/launch-*-windows.zip#|CPack makes its ZIPs in build/windows, not build/win
a ZIP it never names (the check ZIP)|/^            build\/windows\/launch-\*-windows-check\.zip$/d; s/, launch-\*-windows-check\.zip / /|never names launch-
a SHA pins.txt does not give|0,/actions\/checkout@[0-9a-f]{40}/s//actions\/checkout@0123456789abcdef0123456789abcdef01234567/|not the SHA pins.txt gives actions/checkout
a check step bounded as its job is|0,/^        timeout-minutes: 40$/s//        timeout-minutes: 100/|its timeout-minutes (100) is not below its job's (100)
an OR list (two bars) in a run block|s/^          cmake --preset host$/          cmake --preset host \x7c\x7c true/|list in its run block: 'cmake --preset host || true'
a kept path beside the unzipped folder (unzipped-old/)|0,/path: unzipped\/reports\//s//path: unzipped-old\/reports\//|path unzipped-old/reports/: kept from outside the folder
persist-credentials: falsey|s/persist-credentials: false$/persist-credentials: falsey/|the checkout keeps its token
persist-credentials: true|s/persist-credentials: false$/persist-credentials: true/|the checkout keeps its token
EOF_ROWS
# The schema's validator is the workflow stage's to need: here a stand-in
# refuses what the rows plant for it (a key the schema does not know), as
# the validator's JSON says so.
cat >"$work/validator" <<'EOF_VALIDATOR'
#!/bin/sh
# A stand-in for action-validator: refuses a workflow with a runs_on key.
grep -q '^ *runs_on:' "$1" || exit 0
printf '{\n  "detail": "Additional property %s is not allowed",\n  "path": "/jobs"\n}\n' "'runs_on'"
exit 1
EOF_VALIDATOR
chmod +x "$work/validator"
export LAUNCH_VALIDATOR="$work/validator"
# As it stands it passes under each awk there is: mawk is the one a fresh
# Debian machine has (its 1.3.4 has no {n} interval), gawk where installed.
for awk_name in mawk gawk original-awk; do
    command -v "$awk_name" >/dev/null || continue
    version=$("$awk_name" -W version 2>&1 | head -1 | cut -c1-40)
    if [ -z "$unplanted" ] && out=$(LAUNCH_AWK=$awk_name bash scripts/check-workflow.sh "$wf"); then
        ok "workflow: $wf passes as it stands, its rules read by $awk_name ($version)"
    else
        fail "workflow: $wf passes as it stands under $awk_name (and each fault below could be planted:${unplanted:- yes})" \
            "${out:-}"
    fi
done
n=0
while IFS='|' read -r name text; do
    n=$((n + 1))
    if out=$(bash scripts/check-workflow.sh "$work/planted-$n.yml"); then
        fail "workflow: $name fails" "$out"
    elif grep -qF -- "$text" <<<"$out"; then
        ok "workflow: $name fails, named"
    else
        fail "workflow: $name fails, named ('$text')" "$out"
    fi
done <"$work/planted.txt"

# The validator not installed (npm behind a TLS-intercepting proxy): the
# check fails, naming npm's cause and the fix.
echo "SELF_SIGNED_CERT_IN_CHAIN" >"$work/validator.failed"
if out=$(LAUNCH_VALIDATOR="$work/no-validator" LAUNCH_VALIDATOR_FAILED="$work/validator.failed" \
    bash scripts/check-workflow.sh "$wf"); then
    fail "workflow: without its validator the check fails" "$out"
elif grep -qF "not installed (SELF_SIGNED_CERT_IN_CHAIN)" <<<"$out" && grep -qF NODE_EXTRA_CA_CERTS <<<"$out"; then
    ok "workflow: without its validator the check fails, naming npm's cause and the fix"
else
    fail "workflow: without its validator the check fails, naming npm's cause and the fix" "$out"
fi

# ---- a stage's count ---------------------------------------------------------
# scripts/stage.sh counts a stage by its log's last line; a log that ends
# otherwise fails the stage whatever its status, as does a status without a
# failed count. Each row: the command's output (printf's format), its
# status, and the counts the stage must give.
(
    logs="$work/logs"
    mkdir -p "$logs"
    source scripts/counts.sh
    source scripts/stage.sh
    # FORMAT STATUS PASSED FAILED WHAT
    while IFS='|' read -r format status want_passed want_failed what; do
        summary=() total_passed=0 total_failed=0 first_failure=""
        emit() { printf "$1"; return "$2"; }
        stage row "$what" emit "$format" "$status" >"$work/stage.out" 2>&1
        if [ "$total_passed $total_failed" = "$want_passed $want_failed" ] &&
            { [ "$want_failed" -eq 0 ] || [[ $first_failure == row:* ]]; }; then
            echo "ok   stage: $what: $want_passed passed, $want_failed failed"
        else
            echo "FAIL stage: $what: expected $want_passed passed, $want_failed failed; got $total_passed," \
                "$total_failed (first failure '$first_failure')"
            sed 's/^/     /' "$work/stage.out" | tail -6
            echo "     its summary line: ${summary[*]}"
        fi
    done <<'ROWS'
building\nsome checks\n12 passed, 0 failed\n|0|12|0|a log that ends with its count
12 passed, 0 failed\n\n|0|12|0|its count, then blank lines
|0|0|1|an empty log (a full disk) with status 0
100%% tests passed, 0 tests failed out of 24\nTotal Test time\n1 passed, 0 failed\n[  PASSED  ] 132 tests.\n|0|0|1|a log cut off after an earlier stage's lines
ok\n5 passed, 0 failed\n|3|5|1|status 3 after a count with no failure
4 passed, 2 failed\n|1|4|2|its own failures
checking\n  tail         28 passed, 0 failed\n|0|0|1|a log cut off after an indented group line
ROWS
) >"$work/stage-rows.txt"
while read -r word rest; do
    if [ "$word" = ok ]; then ok "$rest"; elif [ "$word" = FAIL ]; then fail "$rest"; else echo "     $word $rest"; fi
done <"$work/stage-rows.txt"
# A stage whose build failed in this run: the stages that need it do not
# run (their lines would be about the exes an earlier build left), and
# each fails with that reason; one that needs only what passed runs.
(
    logs="$work/logs"
    source scripts/stage.sh
    summary=() total_passed=0 total_failed=0 first_failure=""
    stage builds "a build that fails" bash -c 'echo "0 passed, 1 failed"; exit 1' >/dev/null 2>&1
    stage fine "a stage that passes" bash -c 'echo "1 passed, 0 failed"' >/dev/null 2>&1
    stage --needs builds kit "a stage that needs the build" bash -c 'echo ran >"$1"; echo "5 passed, 0 failed"' _ \
        "$work/kit-ran" >"$work/needs.out" 2>&1
    stage --needs fine after "a stage that needs the one that passed" bash -c 'echo "2 passed, 0 failed"' \
        >/dev/null 2>&1
    if [ ! -e "$work/kit-ran" ] && grep -qx "FAIL kit: not run: the build it needs failed" "$work/needs.out" &&
        [ "$total_passed $total_failed" = "3 2" ] && [[ ${summary[2]} == *"0 passed, 1 failed"* ]]; then
        echo "ok   stage: a stage whose build failed does not run and fails, saying 'the build it needs failed'; one whose needs passed runs"
    else
        echo "FAIL stage: a stage that needs a failed build (ran: $([ -e "$work/kit-ran" ] && echo yes || echo no); counts $total_passed, $total_failed)"
        sed 's/^/     /' "$work/needs.out" | tail -3
    fi
) >"$work/needs-rows.txt"
while read -r word rest; do
    if [ "$word" = ok ]; then ok "$rest"; elif [ "$word" = FAIL ]; then fail "$rest"; else echo "     $word $rest"; fi
done <"$work/needs-rows.txt"
# Two lanes at once: their stages count as if they had run one after
# another, in the lanes' order, and a failure in the second is the run's
# first when the first lane passed. They overlap: the first lane's stage
# waits (20 s at most) for the second's to start.
(
    logs="$work/lane-logs"
    mkdir -p "$logs"
    source scripts/stage.sh
    summary=() total_passed=0 total_failed=0 first_failure="" ran_stages=()
    one() {
        stage a "the first lane's first stage" bash -c 'for _ in $(seq 1 200); do [ -e "$1" ] && break; sleep 0.1; done
            [ -e "$1" ] && echo "2 passed, 0 failed" || echo "0 passed, 1 failed"' _ "$work/c-started"
        stage b "the first lane's second stage" bash -c 'echo "3 passed, 0 failed"'
    }
    two() { stage c "the second lane's" bash -c ': >"$1"; echo "FAIL c: planted"; echo "1 passed, 1 failed"; exit 1' _ "$work/c-started"; }
    run_lanes one two >"$work/lanes.out" 2>&1
    order=$(printf '%s\n' "${summary[@]}" | cut -c1-2 | tr -d ' \n')
    if [ "$total_passed $total_failed" = "6 1" ] && [ "$order" = abc ] && [ "$first_failure" = "c: FAIL c: planted" ] &&
        [ "${ran_stages[*]}" = "a b c" ] && grep -q "FAIL c: planted" "$work/lanes.out"; then
        echo "ok   stage: two lanes run at once and count in the lanes' order, the second lane's failure first"
    else
        echo "FAIL stage: two lanes: counts $total_passed, $total_failed (6, 1 when they ran at once); order '$order'; first '$first_failure'; ran '${ran_stages[*]}'"
    fi
) >"$work/lane-rows.txt"
while read -r word rest; do
    if [ "$word" = ok ]; then ok "$rest"; elif [ "$word" = FAIL ]; then fail "$rest"; else echo "     $word $rest"; fi
done <"$work/lane-rows.txt"
# A Debian 13 root that cannot be made (here debootstrap fails at once):
# its stage fails, with status 1 and its count, rather than saying ready.
mkdir -p "$work/no-debootstrap"
printf '#!/bin/sh\necho "debootstrap: planted failure" >&2\nexit 1\n' >"$work/no-debootstrap/debootstrap"
chmod +x "$work/no-debootstrap/debootstrap"
out=$(PATH="$work/no-debootstrap:$PATH" LAUNCH_ROOT_TRIES=1 LAUNCH_WINE10_ROOT="$work/roots/wine10" \
    bash scripts/debian-root.sh wine10 ensure 2>&1)
rc=$?
if [ "$rc" -eq 1 ] && [ "$(tail -1 <<<"$out")" = "0 passed, 1 failed" ] && [ ! -e "$work/roots/wine10" ]; then
    ok "debian-root: a root that cannot be made fails its stage (status 1, 0 passed, 1 failed)"
else
    fail "debian-root: a root that cannot be made fails its stage (status $rc)" "$out"
fi

# A stage's command that leaves a program running: the stage ends it and
# says so.
(
    logs="$work/logs"
    source scripts/stage.sh
    summary=() total_passed=0 total_failed=0 first_failure=""
    leaves() { (exec -a launch-self-test-left sleep 120) </dev/null >/dev/null 2>&1 & echo "1 passed, 0 failed"; }
    # And a program of the stage of that name in another test command
    # (another clone's run), which this run must leave alone.
    LAUNCH_STAGE=leaver LAUNCH_STAGE_TAG=/elsewhere/build/test-logs/1/leaver \
        bash -c 'exec -a launch-self-test-other sleep 120' </dev/null >/dev/null 2>&1 &
    other=$!
    stage leaver "a stage that leaves a program" leaves >"$work/leaver.out" 2>&1
    if ! kill -0 "$other" 2>/dev/null; then
        echo "FAIL stage: it ended a program of another test command's stage of the same name"
        pkill -f '^launch-self-test-left'
    elif pgrep -f '^launch-self-test-left' >/dev/null; then
        pkill -f '^launch-self-test-left'
        echo "FAIL stage: a program its command left running still runs after the stage"
    elif grep -q "stage leaver: ended 1 processes it left running" "$work/leaver.out" &&
        [[ ${summary[0]} == *"(ended what it left running)"* ]]; then
        echo "ok   stage: a program its command left running is ended, and the stage says so; another test command's stage of that name is left alone"
    else
        echo "FAIL stage: a program its command left running was ended without a word"
        sed 's/^/     /' "$work/leaver.out" | tail -4
    fi
    kill "$other" 2>/dev/null
    wait "$other" 2>/dev/null
) >"$work/leaver-rows.txt"
while read -r word rest; do
    if [ "$word" = ok ]; then ok "$rest"; elif [ "$word" = FAIL ]; then fail "$rest"; else echo "     $word $rest"; fi
done <"$work/leaver-rows.txt"
# A suite's lock is its own shell's: a program its tests left running (a
# Wine program that outlived its server) does not hold it for the next.
tree="$work/suite-tree"
mkdir -p "$tree/scripts" "$tree/cmake" "$tree/build" "$work/suite-bin"
cp scripts/e2e-stages.sh scripts/exes.sh scripts/counts.sh scripts/messages.sh "$tree/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$tree/cmake/wine-run.sh"
printf '#!/usr/bin/env bash\n(exec -a launch-self-test-lock-%s sleep 60) </dev/null >/dev/null 2>&1 &\necho "1 passed, 0 failed"\n' \
    $$ >"$work/suite-bin/ctest"
chmod +x "$tree/cmake/wine-run.sh" "$work/suite-bin/ctest"
PATH="$work/suite-bin:$PATH" bash "$tree/scripts/e2e-stages.sh" suite windows >"$work/suite.out" 2>&1
if ! pgrep -f "^launch-self-test-lock-$$" >/dev/null; then
    fail "suite lock: the planted program left running was not running" "$(cat "$work/suite.out")"
elif flock -n "$tree/build/suite.lock" true; then
    ok "suite lock: free once the suite ended, while a program its tests left still ran"
else
    fail "suite lock: a program the suite's tests left running still held it"
fi
pkill -f "^launch-self-test-lock-$$"
# ctest's summary, and a ctest output cut off before it.
source scripts/counts.sh
printf 'Test #1: a Passed\n92%% tests passed, 2 tests failed out of 24\n' >"$work/ctest.txt"
printf 'Test #1: a Passed\n[  PASSED  ] 132 tests.\n' >"$work/ctest-cut.txt"
if [ "$(ctest_count "$work/ctest.txt")" = "22 passed, 2 failed" ] &&
    [ "$(ctest_count "$work/ctest-cut.txt" | tail -1)" = "0 passed, 1 failed" ]; then
    ok "ctest_count: ctest's summary read, and one cut off before it a failure"
else
    fail "ctest_count: got '$(ctest_count "$work/ctest.txt")' and '$(ctest_count "$work/ctest-cut.txt" | tail -1)'"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
