#!/usr/bin/env bash
# The freestanding group: a short table of launches through aparent.exe
# and areporter.exe, the rig programs that need no C runtime (so they build
# for ARM64, where none exists). Each row is one launch under Wine; its
# failure prints the row, the input, what was expected and what came.
# Usage: group.sh DIR SUFFIX WIDTH
#   DIR     the folder with the launchers (launchSUFFIX.exe, ...) and the
#           two rig programs
#   WIDTH   the handle width the child's block must have (4 or 8)
# Runs the programs through cmake/wine-run.sh (its prefix settings apply).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
run="$here/../../cmake/wine-run.sh"
dir=$(cd "$1" && pwd)
suffix=$2
width=$3
work="$dir/freestanding-work"
rm -rf "$work"
mkdir -p "$work"
passed=0
failed=0

win() { printf 'Z:%s' "${1//\//\\}"; }
hex() { od -An -v -tx1 | tr -d ' \n'; }
field() { sed -n "s/^$2 //p" "$1" 2>/dev/null; }

# Hex as text, control bytes shown as ^X.
show() { printf "$(sed 's/../\\x&/g' <<<"$1")" | cat -v; }

# check ROW WHAT INPUT EXPECTED GOT; with "hex" after them both are hex
# and shown as text.
check() {
    if [ "$4" == "$5" ]; then
        passed=$((passed + 1))
        return
    fi
    failed=$((failed + 1))
    local want=$4 got=$5
    if [ "${6:-}" = hex ]; then want=$(show "$4"); got=$(show "$5"); fi
    printf 'FAIL %s: %s\n  input:    %s\n  expected: %s\n  got:      %s\n' "$1" "$2" "$3" "$want" "$got"
}

# The rows: name | exe | tail (%D the case folder, %R its areporter.exe) |
# reporter's status | expected status | expected module (%D) | what else.
# what else: path (the reporter is bin\tool.exe on PATH), missing (no
# child: the launcher's line is checked), stop (the launcher is ended
# while the child sleeps; the child must end with it).
rows=(
    "full-path|launch|%R a b|0|0|%D\\areporter.exe|"
    "full-path|launchw|%R a b|0|0|%D\\areporter.exe|"
    "full-path|launchwait|%R a b|0|0|%D\\areporter.exe|"
    "bare-name-on-path|launchwait|tool x|0|0|%D\\bin\\tool.exe|path"
    "quoted-name|launchw|\"%D\\with space\\areporter.exe\" \"q r\"|0|0|%D\\with space\\areporter.exe|"
    "arguments-byte-for-byte|launch|%R  a\"b c\"\\\\\" ^& %PATH% 'x'	end |0|0|%D\\areporter.exe|"
    "status-passed-back|launchwait|%R|42|42|%D\\areporter.exe|"
    "name-found-nowhere|launchwait|nosuch.exe a|0|127||missing"
    "tree-ends-with-the-launcher|launchwait|%R|0|1|%D\\areporter.exe|stop"
)

for row in "${rows[@]}"; do
    IFS='|' read -r name exe tail child_status want_status module extra <<<"$row"
    c="$work/$exe-$name"
    mkdir -p "$c/bin" "$c/with space"
    cp "$dir/areporter.exe" "$c/"
    cp "$dir/areporter.exe" "$c/bin/tool.exe"
    cp "$dir/areporter.exe" "$c/with space/"
    d=$(win "$c")
    tail=${tail//%R/$d\\areporter.exe}
    tail=${tail//%D/$d}
    module=${module//%D/$d}
    line="$exe.exe $tail"
    where="$exe/$name"
    envs=(PARENT_LAUNCHER="$(win "$dir/$exe$suffix.exe")" PARENT_LINE="$line" PARENT_DIR="$d"
        PARENT_OUT="$d\\out.txt" PARENT_ERR="$d\\err.txt" PARENT_RESULT="$d\\result.txt"
        LAUNCH_REPORT="$d\\report.txt" REPORTER_READY="$d\\ready.txt" REPORTER_STATUS="$child_status")
    case "$extra" in
        path) envs+=(PARENT_PATH="$d\\bin") ;;
        stop) envs+=(PARENT_STOP="$d\\ready.txt" REPORTER_SLEEP=60000) ;;
        missing) ;;
        *) [ "$exe" = launchwait ] || envs+=(PARENT_WAIT_FOR="$d\\ready.txt") ;;
    esac
    env "${envs[@]}" "$run" "$dir/aparent.exe" </dev/null >/dev/null 2>&1
    check "$where" "launcher's status" "$line" "status $want_status" "$(head -1 "$c/result.txt" 2>/dev/null)"
    if [ "$extra" = missing ]; then
        check "$where" "launcher's line" "$line" \
            "launchwait: cannot start nosuch.exe: not found (system error 2)" "$(tr -d '\r' <"$c/err.txt")"
        check "$where" "no child" "$line" "no report" "$([ -e "$c/report.txt" ] && echo report || echo no report)"
        continue
    fi
    check "$where" "module started" "$line" "$(printf '%s' "$module" | hex)" "$(field "$c/report.txt" module)" hex
    check "$where" "child's command line" "$line" "$(printf '%s' "$tail" | hex)" \
        "$(field "$c/report.txt" command_line)" hex
    check "$where" "child's current directory" "$line" "$(printf '%s' "$d" | hex)" \
        "$(field "$c/report.txt" directory)" hex
    # Three slots (the standard handles: NUL, a device; two files), then
    # WIDTH bytes each; slot 1 is the file the parent gave as output.
    block=$(field "$c/report.txt" block)
    check "$where" "block: size and slot flags" "$line" "03000000c18181 $((4 + 3 + 3 * width)) bytes" \
        "${block:0:14} $((${#block} / 2)) bytes"
    check "$where" "output through slot 1" "$line" "areporter out" "$(cat "$c/out.txt" 2>/dev/null)"
    if [ "$extra" = stop ]; then
        check "$where" "child ended with the launcher" "$line" "child_ended yes" "$(sed -n 2p "$c/result.txt")"
    fi
done
rm -rf "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
