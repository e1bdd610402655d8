#!/usr/bin/env bash
# The table of which stage ran each end-to-end group, for every product exe,
# in each Wine prefix layout, under each Wine: a group that some stage
# skipped must have run in another, so that no group passes by not running.
# The groups and their scopes come from tests/e2e/groups/table.cpp, the
# exes from the list of cmake/products.cmake (a 32-bit prefix runs the x86
# exes, a 64-bit one the x86 and x64 exes); what ran comes from the stages' records
# (scripts/e2e-stages.sh writes one line per exe and group it ran or
# skipped: WINE PREFIX EXE GROUP ran|failed|skipped STAGE).
# A cell is empty when its group applies there and no stage ran it; any
# empty cell fails. "-" marks a cell the group is not for (the wait group
# for an exe that does not wait, a group of two widths in a 32-bit prefix).
# Usage: coverage.sh RECORDS-FOLDER WINE... (each WINE a major version: 8 10)
#        coverage.sh --table TABLE.CPP --exes TSV RECORDS WINE...
# (TSV as cmake/exes.cmake writes it)
set -euo pipefail
cd "$(dirname "$0")/.."
table=tests/e2e/groups/table.cpp exes=""
while [ $# -gt 0 ]; do
    case "$1" in
        --table) table=$2; shift 2 ;;
        --exes) exes=$2; shift 2 ;;
        *) break ;;
    esac
done
[ $# -ge 2 ] || { echo "usage: coverage.sh [--table F --exes TSV] RECORDS-FOLDER WINE..." >&2; exit 2; }
records=$1
shift
if [ -z "$exes" ]; then
    exes=$(mktemp)
    trap 'rm -f "$exes"' EXIT
    cmake -DOUT="$exes" -P cmake/exes.cmake
fi
for f in "$table" "$exes"; do
    [ -s "$f" ] || { echo "coverage: $f is missing or empty"; echo "0 passed, 1 failed"; exit 1; }
done
# Every group line of the table, {"NAME", SCOPE, ...}; a line that opens
# like one and does not parse is an error, not a group left out.
groups=$(grep -E '^ *\{"' "$table" || true)
bad=$(grep -vE '^ *\{"[a-z0-9-]+", (EVERY_EXE|WAITING_EXES|TWO_WIDTHS), ' <<<"$groups" || true)
if [ -z "$groups" ] || [ -n "$bad" ]; then
    echo "coverage: cannot read the groups of $table:${bad:+ $bad}"
    echo "0 passed, 1 failed"
    exit 1
fi
groups=$(sed -E 's/^ *\{"([a-z0-9-]+)", ([A-Z_]+), .*/\1 \2/' <<<"$groups")
cat "$records"/*.tsv 2>/dev/null | awk -v wines="$*" -v groups="$groups" \
    -v exes="$(cat "$exes")" '
# exe, product, build, width, machine, console, waits
function add_exes(text, layout, machine,    n, lines, i, f) {
    n = split(text, lines, "\n")
    for (i = 1; i <= n; i++) {
        if (split(lines[i], f, "\t") < 7 || f[5] != machine) continue
        ex[layout, ++nex[layout]] = f[1]
        waits[f[1]] = f[7] == "waits"
    }
}
BEGIN {
    ng = split(groups, gl, "\n")
    for (i = 1; i <= ng; i++) { split(gl[i], f, " "); gname[i] = f[1]; gscope[i] = f[2] }
    add_exes(exes, "win32", "x86")
    add_exes(exes, "win64", "x86")
    add_exes(exes, "win64", "amd64")
    nw = split(wines, wl, " ")
}
NF >= 6 && ($5 == "ran" || $5 == "failed") {
    key = $1 SUBSEP $2 SUBSEP $3 SUBSEP $4
    if (!((key, $6) in seen)) {
        seen[key, $6] = 1
        if (key in ran) ran[key] = ran[key] ","
        ran[key] = ran[key] $6 ($5 == "failed" ? "(FAIL)" : "")
    }
}
END {
    empty = 0
    for (w = 1; w <= nw; w++) for (l = 1; l <= 2; l++) {
        layout = l == 1 ? "win32" : "win64"
        printf "\nWine %s, %s prefix\n%-13s", wl[w], l == 1 ? "32-bit" : "64-bit", ""
        for (e = 1; e <= nex[layout]; e++) printf " %-14s", ex[layout, e]
        printf "\n"
        for (g = 1; g <= ng; g++) {
            printf "  %-11s", gname[g]
            for (e = 1; e <= nex[layout]; e++) {
                exe = ex[layout, e]
                applies = !(gscope[g] == "WAITING_EXES" && !waits[exe]) && !(gscope[g] == "TWO_WIDTHS" && layout == "win32")
                key = wl[w] SUBSEP layout SUBSEP exe SUBSEP gname[g]
                cell = "EMPTY"
                if (!applies) cell = "-"
                else if (key in ran) cell = ran[key]
                if (cell == "EMPTY") { empty++; missing = missing sprintf("\n  %s in the %s prefix under Wine %s: %s", exe, layout, wl[w], gname[g]) }
                printf " %-14s", cell
            }
            printf "\n"
        }
    }
    if (empty) {
        printf "\nFAIL coverage: %d cells that should run ran in no stage:%s\n0 passed, %d failed\n", empty, missing, empty
        exit 1
    }
    printf "\nevery cell that should run ran in some stage\n1 passed, 0 failed\n"
}'
