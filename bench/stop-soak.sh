#!/usr/bin/env bash
# Stops each check part way, N times with Ctrl+C and N times with a kill,
# at moments spread evenly over a run, and counts after each stop the
# processes of that run still alive, found by command line (the check's
# own folder or its work folder in it), before the prefix's server is
# ended. check.exe from the ZIPs (its groups tail, split and lookup, all
# six exes) in a 64-bit prefix, and check-free.exe on the 32-bit exes in
# a 32-bit one, each prefix its own under build/.
# Usage: bench/stop-soak.sh [N]   (N stops per signal and check, default 20)
# LAUNCH_BENCH_LOAD=N first starts N busy loops, ended when it ends.
# Needs the builds (bash scripts/test.sh builds). Prints a line a stop and
# the totals; status 1 when any process outlived a stop.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
stops=${1:-20}
zips=(build/windows/launch-*-windows.zip build/windows/launch-*-windows-check.zip)
for z in "${zips[@]}"; do [ -f "$z" ] || { echo "stop-soak: no $z; run bash scripts/test.sh builds" >&2; exit 2; }; done
dir=$(mktemp -d)
loads=()
cleanup() {
    for p in "${loads[@]}"; do kill "$p" 2>/dev/null; done
    for p in build/wineprefix-soak build/wineprefix-soak64; do
        [ -f "$p/system.reg" ] && WINEPREFIX="$PWD/$p" wineserver -k 2>/dev/null
    done
    rm -rf "$dir"
}
trap cleanup EXIT
for _ in $(seq 1 "${LAUNCH_BENCH_LOAD:-0}"); do
    (while :; do :; done) &
    loads+=($!)
done
for z in "${zips[@]}"; do (cd "$dir" && cmake -E tar xf "$OLDPWD/$z") || exit 2; done
top=$(ls "$dir")
mkdir -p "$dir/free"
cp build/windows/check-free.exe build/windows/areporter.exe "$dir/free/"
for name in $(bash -c 'source scripts/exes.sh; exes ""'); do cp "build/windows/$name.exe" "$dir/free/"; done

# Whether process PID (/proc/PID) runs in a prefix other than WINEPREFIX
# (one with none set counts as this prefix's).
another_prefix() {
    local set
    set=$({ tr '\0' '\n' <"$1/environ"; } 2>/dev/null | grep '^WINEPREFIX=') || return 1
    [ "$set" != "WINEPREFIX=$WINEPREFIX" ]
}

# Sends SIG to the processes of this prefix whose command line names NAME.
signal_named() {
    local sig=$1 name=$2 pid line
    for pid in /proc/[0-9]*; do
        another_prefix "$pid" && continue
        { line=$(tr '\0' ' ' <"$pid/cmdline"); } 2>/dev/null || continue
        case "$line" in *"$name"*) kill "-$sig" "${pid#/proc/}" 2>/dev/null ;; esac
    done
}

# The processes of this prefix (WINEPREFIX) whose command line names
# FOLDER (a Windows path) or a work folder of the checks, but for those
# named in the file SEEN (ids that were there before): their number, and
# their command lines. (Another prefix's checks may run meanwhile.)
left_of() {
    local folder=$1 seen=$2 pid line n=0 lines=""
    for pid in /proc/[0-9]*; do
        grep -qxF "${pid#/proc/}" "$seen" && continue
        another_prefix "$pid" && continue
        { line=$(tr '\0' ' ' <"$pid/cmdline"); } 2>/dev/null || continue
        case "$line" in
            *"$folder"* | *'\launch-check-'*) n=$((n + 1)) lines+=" [$line]" ;;
        esac
    done
    echo "$n$lines"
}

# The ids of the processes there are now, one a line.
pids() {
    local p
    for p in /proc/[0-9]*; do echo "${p#/proc/}"; done
}

# Ends every process of this prefix left that names FOLDER or a work folder.
end_left() {
    local pid line
    for pid in /proc/[0-9]*; do
        another_prefix "$pid" && continue
        { line=$(tr '\0' ' ' <"$pid/cmdline"); } 2>/dev/null || continue
        case "$line" in *"$1"* | *'\launch-check-'*) kill -KILL "${pid#/proc/}" 2>/dev/null ;; esac
    done
}

total=0 bad=0
# soak LABEL ARCH PREFIX PROGRAM FOLDER AGAIN ARGS...: AGAIN, the arguments
# of the run after each stop that removes what it left ("-": ARGS again).
soak() {
    local label=$1 arch=$2 prefix=$3 program=$4 winfolder=$5 again=$6 args=("${@:7}") started elapsed moment sig i bg left
    local again_args=("${args[@]}")
    [ "$again" = - ] || read -ra again_args <<<"$again"
    export WINEPREFIX=$PWD/$prefix LAUNCH_WINEARCH=$arch
    cmake/wine-run.sh --warm >/dev/null 2>&1
    # One whole run first, for how long a run takes; what even a whole run
    # leaves is said, then ended.
    pids >"$dir/seen.txt"
    started=$(date +%s%N)
    cmake/wine-run.sh "$program" "${args[@]}" </dev/null >"$dir/whole.txt" 2>&1
    elapsed=$((($(date +%s%N) - started) / 1000000))
    sleep 2
    left=$(left_of "$winfolder" "$dir/seen.txt")
    echo "$label: a whole run took $elapsed ms ($(tr -d '\r' <"$dir/whole.txt" | grep -E '^[0-9]+ passed' | tail -1)), ${left%% *} left after it${left#"${left%% *}"}"
    wineserver -k 2>/dev/null
    end_left "$winfolder"
    for sig in INT KILL; do
        for i in $(seq 1 "$stops"); do
            moment=$((elapsed * i / (stops + 1)))
            # What was there before this run is not this run's.
            pids >"$dir/seen.txt"
            # (In a subshell: a killed job is then not reported.)
            (cmake/wine-run.sh "$program" "${args[@]}" </dev/null >"$dir/run.txt" 2>&1; true) 2>/dev/null &
            bg=$!
            sleep "$(printf '%d.%03d' $((moment / 1000)) $((moment % 1000)))"
            signal_named "$sig" "$(basename "$program")"
            for _ in $(seq 1 600); do kill -0 "$bg" 2>/dev/null || break; sleep 0.1; done
            kill -0 "$bg" 2>/dev/null && signal_named KILL "$(basename "$program")"
            wait "$bg" 2>/dev/null
            # What a killed run started may take a moment to be ended.
            sleep 2
            left=$(left_of "$winfolder" "$dir/seen.txt")
            total=$((total + 1))
            [ "${left%% *}" = 0 ] || bad=$((bad + 1))
            echo "$label SIG$sig at $moment ms: ${left%% *} left${left#"${left%% *}"}"
            # The next stop starts from nothing: the server ended, and so
            # what is left of the run (a Wine process that lost its server
            # stays), what a killed run left removed by a run of its own.
            wineserver -k 2>/dev/null
            end_left "$winfolder"
            cmake/wine-run.sh "$program" "${again_args[@]}" </dev/null >/dev/null 2>&1 || true
        done
    done
    cmake/wine-run.sh --stop
}
win_dir="Z:${dir//\//\\}"
soak check.exe win64 build/wineprefix-soak64 "$dir/$top/check/check.exe" "$win_dir" "--group tail" \
    --group tail --group split --group lookup
soak check-free.exe win32 build/wineprefix-soak "$dir/free/check-free.exe" "$win_dir" - "$win_dir\\free"
echo "$total stops, $bad with a process of the run left after them"
[ "$bad" -eq 0 ]
