#!/usr/bin/env bash
# The end-to-end stages of the test command, each runnable on its own and
# under either Wine (scripts/debian-root.sh runs one under Wine 10, x86 or
# ARM64). The prefixes are LAUNCH_WINEPREFIX and LAUNCH_WINEPREFIX64 and
# those beside them (see cmake/wine-run.sh).
#
# Usage: e2e-stages.sh suite PRESET
#            the CTest suites of a Windows build, then the checks per group
#        e2e-stages.sh kit ARCH PREFIX [legacy] [explorer] [names]
#            the check kit as a user runs it (see kit below)
#        e2e-stages.sh freestanding [arm64]
#            the freestanding check (tests/freestanding/) of the 32-bit
#            exes in the 32-bit prefix, then the 64-bit ones in the 64-bit;
#            with arm64, check64a.exe from the ZIPs on the ARM64 exes
#            (under the ARM64 Wine)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
source scripts/exes.sh
source scripts/counts.sh
source scripts/messages.sh

# What ran: with LAUNCH_CELLS set (the test command sets it), one line per
# exe and group that a stage ran or skipped, for scripts/coverage.sh:
# WINE PREFIX EXE GROUP ran|failed|skipped STAGE, read as "EXE GROUP
# STATUS" lines on standard input. WINE is the major version of the wine
# on PATH.
record_cells() {
    local arch=$1 major
    [ -n "${LAUNCH_CELLS:-}" ] || { cat >/dev/null; return 0; }
    major=$(wine --version 2>/dev/null | sed -nE 's/^wine-([0-9]+).*/\1/p')
    mkdir -p "$LAUNCH_CELLS"
    awk -v w="${major:-unknown}" -v a="$arch" -v s="${LAUNCH_STAGE:-by-hand}" 'NF == 3 {print w, a, $1, $2, $3, s}' \
        >>"$LAUNCH_CELLS/${LAUNCH_STAGE:-by-hand}.tsv"
}

suite() {
    local preset=$1 arch=win32 status=0 out
    [ "$preset" = windows64 ] && arch=win64
    export LAUNCH_WINEARCH=$arch
    # One suite at a time: the Wines' lanes share the build folders, where
    # CTest keeps its log and the cases their work folder (held until this
    # process ends).
    # The lock is this shell's alone: a Wine program that outlived its
    # server (it happens) would otherwise hold it for every later run.
    exec 9>build/suite.lock
    flock 9
    trap 'cmake/wine-run.sh --stop 9>&-' EXIT
    cmake/wine-run.sh --warm 9>&- || return 1    # makes the prefix once, keeps it warm
    out=$(mktemp)
    # (Its per-group list comes from this run's log alone: one of an
    # earlier run, or of the other Wine, would show that run's counts.)
    local last_log="build/$preset/Testing/Temporary/LastTest.log"
    rm -f "$last_log"
    ctest --preset "$preset" 2>&1 9>&- | tee "$out" 9>&-
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    # Test e2e.LABEL.GROUP, where LABEL is the exe's name, or NAME-wow64
    # for a 32-bit exe in the 64-bit prefix.
    sed -nE 's/.*Test +#[0-9]+: e2e\.([^ .]+)\.([a-z0-9-]+) .*[ *](Passed|Skipped|Failed|Timeout|Exception).*/\1 \2 \3/p' \
        "$out" | awk '{sub(/-wow64$/, "", $1); print $1, $2, $3 == "Passed" ? "ran" : $3 == "Skipped" ? "skipped" : "failed"}' |
        record_cells "$arch"
    echo "checks per group:"
    if [ -f "$last_log" ]; then
        awk '/^[0-9]+\/[0-9]+ Testing: / {name = $3}
             /^[0-9]+ passed, [0-9]+ failed$/ {printf "  %-34s %s\n", name, $0}' "$last_log"
    else
        echo "  none: ctest wrote no log of this run"
    fi
    ctest_count "$out"
    rm -f "$out"
    return $status
}

# The release ZIP and the check ZIP unzipped into one fresh folder outside
# the build tree (with "explorer", each into a folder of its own beside the
# other, as Explorer proposes), and check/check.exe run from there, in a prefix of its own
# with a virtual display. Then what a user sees around it: the prefix's
# %TEMP% holds nothing more than before, and the check ZIP unzipped alone
# (as Explorer's "Extract All" makes it) checks nothing and says what to
# do. With "legacy" the folder's launch.exe is the copy without the UTF-8
# code page and the other exes are gone: the kit must fail there, naming
# the groups.
# unzip_both DIR LAYOUT: the release ZIP and the check ZIP unzipped into
# DIR as a user may: "one", both into DIR itself (the check folder lands
# beside the exes); "explorer", each into a folder named after its ZIP, as
# Explorer's "Extract All" proposes. Sets `release` (the folder of the
# exes) and `checks` (the check folder).
unzip_both() {
    local dir=$1 layout=$2 z into
    for z in build/windows/launch-*-windows.zip build/windows/launch-*-windows-check.zip; do
        into=$dir
        [ "$layout" = explorer ] && into="$dir/$(basename "$z" .zip)"
        mkdir -p "$into"
        (cd "$into" && cmake -E tar xf "$OLDPWD/$z") || return 1
    done
    if [ "$layout" = explorer ]; then
        release=$(echo "$dir"/launch-*-windows/launch-*)
        checks=$(echo "$dir"/launch-*-windows-check/launch-*/check)
    else
        release=$(echo "$dir"/launch-*)
        checks=$release/check
    fi
}

# odd_temp ARCH PREFIX: the user's %TEMP% and %TMP% in PREFIX become a
# folder named with a space, a letter beyond ASCII and CJK; prints what
# %TEMP% was. restore_temp ARCH PREFIX VALUE sets both back.
odd_temp_folder='%USERPROFILE%\Temp\Jürgen Temp テスト'
odd_temp() {
    local arch=$1 prefix=$2 t w
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --warm >/dev/null 2>&1
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh reg query 'HKCU\Environment' /v TEMP 2>/dev/null |
        tr -d '\r' | sed -nE 's/^ +TEMP +REG_[A-Z_]+ +//p'
    # (Wine 10 makes no users\NAME\Temp of its own: it is made here.)
    for t in "$prefix"/drive_c/users/*; do
        [ "${t##*/}" = Public ] || mkdir -p "$t/Temp/Jürgen Temp テスト"
    done
    for w in TEMP TMP; do
        LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh reg add 'HKCU\Environment' /v $w \
            /t REG_EXPAND_SZ /d "$odd_temp_folder" /f >/dev/null 2>&1
    done
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --stop
}
restore_temp() {
    local arch=$1 prefix=$2 value=$3 w
    for w in TEMP TMP; do
        LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh reg add 'HKCU\Environment' /v $w /d "$value" \
            /f >/dev/null 2>&1
    done
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --stop
}

# What a check must leave as it was, planted where it works (ROOT), in the
# work folder a killed run left there (LEFTOVER) and in a folder that run
# made inside it: in each place a link to a file, a link to a read-only
# file, a hard link to a user's read-only file, a link to a read-only
# folder holding a file, and a file of a name no run makes (in ROOT, each
# named like a work folder). In ROOT too: a user's own folder named like
# a work folder, and a folder that bears the check's MARK but lets others
# in (mode 755, as another user's would read). Wine 8 shows a Unix
# symbolic link to a folder as a reparse point and one to a file as the
# file. VICTIMS: a new folder for the links' targets.
# The line a check's mark file holds, from its source FILE.
mark_text_of() {
    sed -n 's/^const char k_owner_text\[\] = "\(.*\)\\r\\n";$/\1/p' "$1"
}
k_planted_kinds="file-link read-only-link hard-link folder-link notes.txt"
planted_places() {  # ROOT LEFTOVER: "PLACE-NAME FOLDER PREFIX" lines
    local sub
    sub=$(find "$2" -mindepth 1 -maxdepth 3 -type d ! -type l | sort | tail -1)
    printf '%s\n' "root $1 launch-check-9-" "leftover $2 planted-"
    [ -z "$sub" ] || printf '%s\n' "inside $sub planted-"
}
plant_for_the_check() {  # ROOT LEFTOVER VICTIMS MARK
    local root=$1 leftover=$2 victims=$3 mark=$4 place folder prefix v hard
    while read -r place folder prefix; do
        v="$victims/$place"
        hard="$(dirname "$root")/launch-user-$place.txt"
        mkdir -p "$v/folder" && echo keep >"$v/folder/keep.txt" && chmod 555 "$v/folder" &&
            echo keep >"$v/file.txt" && echo keep >"$v/read-only.txt" && chmod 444 "$v/read-only.txt" &&
            echo user >"$hard" && chmod 444 "$hard" &&
            ln -s "$v/file.txt" "$folder/${prefix}file-link" &&
            ln -s "$v/read-only.txt" "$folder/${prefix}read-only-link" &&
            ln "$hard" "$folder/${prefix}hard-link" &&
            ln -s "$v/folder" "$folder/${prefix}folder-link" &&
            echo notes >"$folder/${prefix}notes.txt" || return 1
    done < <(planted_places "$root" "$leftover")
    mkdir "$root/launch-check-7-mine" && echo mine >"$root/launch-check-7-mine/mine.txt" &&
        mkdir "$root/launch-check-8-1" && chmod 755 "$root/launch-check-8-1" &&
        printf '%s\r\n' "$mark" >"$root/launch-check-8-1/launch-check-owner.txt" &&
        echo mine >"$root/launch-check-8-1/mine.txt"
}
# After the next run (its output in OUT): what of that it harmed, one
# clause each (nothing when it harmed nothing); whether it said each name
# it left in the leftover, and the marked folder it did not enter; and
# whether it removed all it made there. Then what was planted goes, and
# the leftover with it.
planted_harmed() {  # ROOT LEFTOVER VICTIMS OUT
    local root=$1 leftover=$2 victims=$3 out=$4 harmed="" place folder prefix v hard kind said
    said=$(tr -d '\r' <"$out")
    local places
    places=$(planted_places "$root" "$leftover" | grep -v '^inside ')
    # (The folder inside is found again by the planted names in it.)
    local inside
    inside=$(find "$leftover" -mindepth 2 -name 'planted-notes.txt' -printf '%h\n' 2>/dev/null | head -1)
    [ -z "$inside" ] || places+=$'\n'"inside $inside planted-"
    while read -r place folder prefix; do
        v="$victims/$place"
        hard="$(dirname "$root")/launch-user-$place.txt"
        [ "$(cat "$v/file.txt" 2>/dev/null)" = keep ] && [ "$(stat -c %a "$v/file.txt")" = 644 ] ||
            harmed+=" it changed the target of a link to a file ($place);"
        [ "$(cat "$v/read-only.txt" 2>/dev/null)" = keep ] && [ "$(stat -c %a "$v/read-only.txt")" = 444 ] ||
            harmed+=" it changed the target of a link to a read-only file ($place, mode $(stat -c %a "$v/read-only.txt" 2>/dev/null || echo gone));"
        [ "$(cat "$hard" 2>/dev/null)" = user ] && [ "$(stat -c %a "$hard")" = 444 ] ||
            harmed+=" it changed a user's read-only file through a hard link ($place, mode $(stat -c %a "$hard" 2>/dev/null || echo gone));"
        [ -f "$v/folder/keep.txt" ] && [ "$(stat -c %a "$v/folder")" = 555 ] ||
            harmed+=" it changed the read-only target of a link to a folder ($place, mode $(stat -c %a "$v/folder" 2>/dev/null || echo gone));"
        for kind in $k_planted_kinds; do
            if [ ! -e "$folder/$prefix$kind" ] && [ ! -L "$folder/$prefix$kind" ]; then
                harmed+=" it removed $prefix$kind ($place);"
            elif [ "$place" != root ] && ! grep -qF -- "\\$prefix$kind" <<<"$said"; then
                harmed+=" it did not say it left $prefix$kind ($place);"
            fi
        done
    done <<<"$places"
    [ -n "$inside" ] || harmed+=" it removed the folder inside the leftover that held planted names;"
    [ -f "$root/launch-check-7-mine/mine.txt" ] || harmed+=" it removed a user's folder named like a work folder;"
    [ -f "$root/launch-check-8-1/mine.txt" ] && [ -f "$root/launch-check-8-1/launch-check-owner.txt" ] &&
        [ "$(stat -c %a "$root/launch-check-8-1")" = 755 ] ||
        harmed+=" it entered a marked folder that lets others in;"
    grep -q "which is not this user's own.*" <<<"$said" && grep -qF 'launch-check-8-1' <<<"$said" ||
        harmed+=" it did not say it left the marked folder that lets others in;"
    grep -q "left what no run of the check makes" <<<"$said" ||
        harmed+=" it did not say what it left;"
    grep -q "could not remove all that an earlier run" <<<"$said" ||
        harmed+=" it did not say it could not remove all of the leftover;"
    # All it made there is gone: what is left is what was planted, the
    # folders holding it, and the mark and lists that keep it the check's.
    local stayed
    stayed=$(find "$leftover" -mindepth 1 ! -type d ! -name 'planted-*' ! -name 'launch-check-owner.txt' \
        ! -name 'launch-check-made-*.txt' 2>/dev/null | head -3)
    [ -z "$stayed" ] || harmed+=" it left what it made: ${stayed//$'\n'/, };"
    while read -r place folder prefix; do
        rm -f "$(dirname "$root")/launch-user-$place.txt"
        [ "$place" = root ] && for kind in $k_planted_kinds; do rm -f "$folder/$prefix$kind"; done
    done <<<"$places"
    chmod -R u+w "$victims" "$leftover" 2>/dev/null
    rm -rf "$root/launch-check-7-mine" "$root/launch-check-8-1" "$victims" "$leftover"
    printf '%s' "$harmed"
}
# Waits until FILE holds a line matching PATTERN (by default any byte),
# or the background program PID has ended, for at most TENTHS tenths of a
# second: how a stage knows that a program it started got so far.
await_output() {  # FILE PID TENTHS [PATTERN]
    for _ in $(seq 1 "$3"); do
        [ -s "$1" ] && grep -q -- "${4:-}" "$1" && break
        kill -0 "$2" 2>/dev/null || break
        sleep 0.1
    done
}
# The one folder named like a work folder below one of the ROOTS, and that
# root, as "ROOT FOLDER"; nothing when there is not exactly one.
leftover_work_folder() {
    local r f found=() root=""
    for r in "$@"; do
        for f in "$r"/launch-check*-[0-9]*-[0-9a-f]*; do
            [ -d "$f" ] && [ ! -L "$f" ] && { found+=("$f"); root=$r; }
        done
    done
    if [ ${#found[@]} -eq 1 ]; then
        printf '%s\n%s\n' "$root" "${found[0]}"
    else
        echo "leftover: ${#found[@]} folders named like a work folder: ${found[*]}" >&2
    fi
    return 0
}

# The kit stage's parts after its main run (kit below), each a function
# that reads and counts into kit's own variables (dir, checks, release,
# prefix, arch, names, passed, failed).
# Stops part way, with Ctrl+C and killed, and what the next run does.
kit_stops() {
    # Stopped part way. With Ctrl+C (Wine turns SIGINT into the console's
    # Ctrl+C), once a case has started: it ends what it started, removes
    # its work folder and ends as Ctrl+C ends a console program (status
    # 0xC000013A, of which the low byte 58 comes through Wine). Killed
    # outright, a run leaves its work folder; the next run removes it.
    # Either way %TEMP% is as it was.
    stop_part_way() {  # SIGNAL GROUP [CASE]: the check started, and stopped so once a case (CASE) started
        local cases="$dir/stop.cases" bg
        rm -f "$cases"
        LAUNCH_CASE_LOG=$cases run_check "$checks/check.exe" --group "$2" >"$dir/stop.txt" 2>&1 &
        bg=$!
        await_output "$cases" "$bg" 1200 "${3:-}"  # (or it ended before any case)
        # The Wine process alone, not the scripts whose arguments name it.
        pkill "-$1" -f "^$checks/check.exe" || echo "kit: found no check.exe to stop"
        # Bounded: a stop that hangs fails here, not at the stage's bound.
        local waited=0
        while kill -0 "$bg" 2>/dev/null && [ "$waited" -lt 900 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        if kill -0 "$bg" 2>/dev/null; then
            echo "kit: check.exe still ran 90 s after SIG$1; its output:"
            sed 's/^/  /' "$dir/stop.txt" | tail -8
            pkill -KILL -f "^$checks/check.exe"
        fi
        wait "$bg"
    }
    # Once a worker is in the drive-root row, with a folder at the drive's
    # root: the workers it ended leave none there either.
    stop_part_way INT lookup empty-entry-not-the-drive-root
    rc=$?
    temp_listing >"$dir/temp-after.txt"
    left=$(comm -13 "$dir/temp-before.txt" "$dir/temp-after.txt")
    local root_left
    root_left=$(cd "$prefix/drive_c" && find . -maxdepth 1 -name 'launch-e2e-root-*')
    # It says no FAIL of a case the stop cut short, and its report says it
    # holds no result.
    if [ "$rc" -eq 58 ] && grep -q "check: stopped; the programs it started have ended, and its work folder is removed" \
        "$dir/stop.txt" && [ -z "$left$root_left" ] && ! grep -q '^FAIL' "$dir/stop.txt" &&
        grep -q "stopped part way; this report holds no result" "$checks/check-report.txt"; then
        echo "kit: check.exe stopped with Ctrl+C ended its programs, said no FAIL, marked its report and left %TEMP% and the drive's root as they were"
        passed=$((passed + 1))
    else
        echo "FAIL kit: check.exe stopped with Ctrl+C (status $rc) left $(grep -c . <<<"$left") entries in %TEMP%" \
            "and at the drive's root:${root_left:- nothing}"
        rm -rf "$prefix/drive_c"/launch-e2e-root-*
        # What it said of the stop (what is still in use), or its last lines.
        if grep -q '^check: stopped;' "$dir/stop.txt"; then
            tr -d '\r' <"$dir/stop.txt" | sed -n '/^check: stopped;/,$p' | head -20 | sed 's/^/  /'
        else
            sed 's/^/  /' "$dir/stop.txt" | tail -5
        fi
        failed=$((failed + 1))
    fi
    stop_part_way KILL tail
    temp_listing >"$dir/temp-killed.txt"
    local killed_left
    killed_left=$(comm -13 "$dir/temp-before.txt" "$dir/temp-killed.txt" | grep -c '^\./launch-check-[0-9]*-[0-9a-f]*$')
    run_check "$checks/check.exe" --group tail >"$dir/again.txt" 2>&1
    rc=$?
    temp_listing >"$dir/temp-after.txt"
    left=$(comm -13 "$dir/temp-before.txt" "$dir/temp-after.txt")
    if [ "$killed_left" -eq 1 ] && [ "$rc" -eq 0 ] && grep -q "removed what an earlier run" "$dir/again.txt" &&
        [ -z "$left" ]; then
        echo "kit: the work folder of a killed check.exe was removed by the next run, %TEMP% as it was"
        passed=$((passed + 1))
    else
        echo "FAIL kit: after a killed check.exe (work folders left: $killed_left) the next run (status $rc) left" \
            "$(grep -c . <<<"$left") entries in %TEMP%:"
        sed 's/^/  /' "$dir/again.txt" | tail -8
        failed=$((failed + 1))
    fi
    # Killed again, with links and a user's folder planted where it works:
    # the next run harms none of them.
    stop_part_way KILL tail
    local where harmed=" nothing could be planted;"
    mapfile -t where < <(leftover_work_folder "$prefix"/drive_c/users/*/AppData/Local/Temp \
        "$prefix"/drive_c/users/*/Temp "$prefix"/drive_c/ProgramData)
    [ ${#where[@]} -eq 2 ] && plant_for_the_check "${where[0]}" "${where[1]}" "$dir/victims" \
        "$(mark_text_of tests/e2e/marks.cpp)" && harmed=""
    run_check "$checks/check.exe" --group tail >"$dir/again.txt" 2>&1
    rc=$?
    [ ${#where[@]} -eq 2 ] && harmed+=$(planted_harmed "${where[0]}" "${where[1]}" "$dir/victims" "$dir/again.txt")
    temp_listing >"$dir/temp-after.txt"
    left=$(comm -13 "$dir/temp-before.txt" "$dir/temp-after.txt")
    if [ -z "$harmed" ] && [ "$rc" -eq 0 ] && [ -z "$left" ]; then
        echo "kit: the run after a killed check.exe left what was planted where it works and in the leftover as it was (links to files, read-only files and folders, hard links, names it never makes, a marked folder that lets others in), said what it left, and removed all it made"
        passed=$((passed + 1))
    else
        echo "FAIL kit: the run after a killed check.exe (status $rc) with links and a user's folder planted:$harmed" \
            "$(grep -c . <<<"$left") entries left in %TEMP%"
        sed 's/^/  /' "$dir/again.txt" | tail -8
        failed=$((failed + 1))
    fi
    # Killed again, with a program still running from its work folder, as
    # a worker created (suspended) but not yet in the job when the check
    # was killed stays: the next run ends it, then removes the folder.
    stop_part_way KILL tail
    mapfile -t where < <(leftover_work_folder "$prefix"/drive_c/users/*/AppData/Local/Temp \
        "$prefix"/drive_c/users/*/Temp "$prefix"/drive_c/ProgramData)
    local held="" held_pid="" held_out="$dir/held.out"
    # (Under a name the run made, which the next run removes: the copy
    # of the reporter it made.)
    if [ ${#where[@]} -eq 2 ] && [ -f "${where[1]}/exes/reporter.exe" ]; then
        held="${where[1]}/exes/reporter.exe"
        # (Without a display of its own, as the run after it: a display's
        # end would stop the prefix's server, and the program with it.)
        REPORTER_OUTPUT=5 REPORTER_SLEEP=600000 LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh "$held" \
            >"$held_out" 2>&1 &
        held_pid=$!
        # Running once it wrote its bytes (before it sleeps).
        await_output "$held_out" "$held_pid" 600
    fi
    # And one running from a folder beside it whose name begins with the
    # work folder's: not the killed run's, so it must still run after.
    local beside="" beside_pid="" beside_out="$dir/beside.out"
    if [ -n "$held" ] && mkdir "${where[1]}b" && cp "$checks/reporter.exe" "${where[1]}b/held.exe"; then
        beside="${where[1]}b"
        REPORTER_OUTPUT=5 REPORTER_SLEEP=600000 LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh \
            "$beside/held.exe" >"$beside_out" 2>&1 &
        beside_pid=$!
        await_output "$beside_out" "$beside_pid" 600
    fi
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh "$checks/check.exe" --group tail >"$dir/again.txt" 2>&1
    rc=$?
    local still=no beside_runs=no
    if [ -n "$held_pid" ]; then
        for _ in $(seq 1 100); do kill -0 "$held_pid" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$held_pid" 2>/dev/null && still=yes
    fi
    [ -n "$beside_pid" ] && kill -0 "$beside_pid" 2>/dev/null && beside_runs=yes
    if [ -s "$held_out" ] && [ "$still" = no ] && [ "$rc" -eq 0 ] && [ ! -e "${where[1]}" ] &&
        [ -s "$beside_out" ] && [ "$beside_runs" = yes ] && grep -q "removed what an earlier run" "$dir/again.txt"; then
        echo "kit: the run after a killed check.exe ended the program still running from its work folder, then removed the folder; one running from a folder beside it of a longer name still ran"
        passed=$((passed + 1))
    else
        echo "FAIL kit: the run after a killed check.exe (status $rc), a program running from its work folder" \
            "(${held:-none could be planted}; still running: $still), one from the folder beside it" \
            "(${beside:-none could be planted}; still running: $beside_runs, as it must):"
        tr -d '\r' <"$dir/again.txt" | grep -E "earlier run|passed, " | sed 's/^/  /'
        failed=$((failed + 1))
    fi
    [ -z "$held_pid" ] || { kill "$held_pid" 2>/dev/null; wait "$held_pid" 2>/dev/null; }
    [ -z "$beside_pid" ] || { kill "$beside_pid" 2>/dev/null; wait "$beside_pid" 2>/dev/null; }
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --stop
    # (What the old code could not remove, and the folder beside it: the
    # stage planted them.)
    [ ${#where[@]} -ne 2 ] || [ ! -d "${where[1]}" ] || [ -L "${where[1]}" ] || rm -rf "${where[1]}"
    [ -z "$beside" ] || [ -L "$beside" ] || rm -rf "$beside"
}

# Side by side (the default: a worker per processor) the check says what
# it says one group after another (--jobs 1), in the same order, on its
# console and in its report: each exe's line, each group's count, the
# closing count.
kit_side_by_side() {
    local groups=(--group tail --group split --group handles) rc_one rc_many
    shown() {
        # (A launch tried a second time, as Wine under load may need, is no
        # difference.)
        tr -d '\r' <"$1" | grep -aE '^[a-z0-9-]+\.exe$|^  [a-z0-9-]+ +([0-9]+ passed|skipped)|^[0-9]+ passed, [0-9]+ failed$' |
            sed 's/, [0-9]* tried a second time$//'
    }
    run_check "$checks/check.exe" "${groups[@]}" --jobs 1 >"$dir/one.txt" 2>&1
    rc_one=$?
    cp "$checks/check-report.txt" "$dir/one-report.txt"
    run_check "$checks/check.exe" "${groups[@]}" >"$dir/many.txt" 2>&1
    rc_many=$?
    if [ "$rc_one" -eq 0 ] && [ "$rc_many" -eq 0 ] && [ "$(shown "$dir/one.txt" | wc -l)" -gt 3 ] &&
        [ "$(shown "$dir/one.txt")" = "$(shown "$dir/many.txt")" ] &&
        [ "$(shown "$dir/one-report.txt")" = "$(shown "$checks/check-report.txt")" ]; then
        echo "kit: side by side, check.exe said what --jobs 1 said, in the same order, on its console and in its report"
        passed=$((passed + 1))
    else
        echo "FAIL kit: side by side (status $rc_many), check.exe did not say what --jobs 1 (status $rc_one) said:"
        diff <(shown "$dir/one.txt") <(shown "$dir/many.txt") | head -8 | sed 's/^/  /'
        diff <(shown "$dir/one-report.txt") <(shown "$checks/check-report.txt") | head -8 | sed 's/^/  report: /'
        # (What failed, where a run's own case failed.)
        tr -d '\r' <"$dir/one.txt" | grep -a -A3 'FAIL' | head -30 | sed 's/^/  --jobs 1: /'
        tr -d '\r' <"$dir/many.txt" | grep -a -A3 'FAIL' | head -30 | sed 's/^/  side by side: /'
        failed=$((failed + 1))
    fi
}

# Where the check puts things: its report with no room beside it, a skip
# not listed, a second run beside a renamed copy.
kit_places() {
    # Where check.exe's folder takes no report (a folder of the report's
    # name is there), the report goes to the user's own %TEMP%, never to
    # %ProgramData%, which every user may read.
    local taken="$checks/check-report.txt" own_report shared_report
    rm -f "$taken" && mkdir "$taken"
    run_check "$checks/check.exe" --group tail >"$dir/fallback.txt" 2>&1
    rc=$?
    own_report=$(find "$prefix"/drive_c/users -name check-report.txt -type f)
    shared_report=$(find "$prefix"/drive_c/ProgramData -name check-report.txt)
    if [ "$rc" -eq 0 ] && [ -z "$shared_report" ] && [ "$(grep -c . <<<"$own_report")" -eq 1 ] &&
        grep -qE '^[0-9]+ passed, 0 failed' <(tr -d '\r' <"$own_report"); then
        echo "kit: with no room for the report beside check.exe, it went to the user's %TEMP%: ${own_report#"$prefix"/}"
        passed=$((passed + 1))
    else
        echo "FAIL kit: with no room for the report beside check.exe (status $rc): in the users' folders" \
            "'${own_report:-none}', in %ProgramData% '${shared_report:-none}'"
        tr -d '\r' <"$dir/fallback.txt" | tail -5 | sed 's/^/  /'
        failed=$((failed + 1))
    fi
    printf '%s\n' "$own_report" "$shared_report" | while read -r made; do [ -z "$made" ] || rm -f "$made"; done
    rmdir "$taken"
    # A skip the caller did not list fails the run (the Windows runners'
    # workflow lists the skips it expects); in a 32-bit prefix the groups
    # of two widths skip.
    if [ "$arch" = win32 ]; then
        run_check "$checks/check.exe" --group widths --allow-skip tail >"$dir/skips.txt" 2>&1
        rc=$?
        if [ "$rc" -eq 1 ] && tr -d '\r' <"$dir/skips.txt" | grep -q "skipped, and --allow-skip does not list widths"; then
            echo "kit: a skip that --allow-skip does not list fails the run, named"
            passed=$((passed + 1))
        else
            echo "FAIL kit: a skip that --allow-skip does not list (status $rc):"
            tr -d '\r' <"$dir/skips.txt" | tail -5 | sed 's/^/  /'
            failed=$((failed + 1))
        fi
    fi
    # Two runs at once, one of them a copy under another name (as a second
    # download is named): the other run, starting, does not take the first
    # one's work folder for one that a killed run left.
    local copy="$dir/copy/check" bg rc_copy
    mkdir -p "$copy"
    cp "$checks"/*.exe "$copy/"
    mv "$copy/check.exe" "$copy/check-copy.exe"
    rm -f "$dir/copy.cases"
    LAUNCH_CASE_LOG="$dir/copy.cases" run_check "$copy/check-copy.exe" "$(winpath "$release")" --group lookup \
        >"$dir/copy.txt" 2>&1 &
    bg=$!
    await_output "$dir/copy.cases" "$bg" 1200
    # (Without a display of its own: its end would stop the prefix's server,
    # and with it the copy.)
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh "$checks/check.exe" --group tail >"$dir/second.txt" 2>&1
    rc=$?
    wait "$bg"
    rc_copy=$?
    if [ -s "$dir/copy.cases" ] && [ "$rc_copy" -eq 0 ] && [ "$rc" -eq 0 ] &&
        ! grep -q "earlier run" "$dir/second.txt"; then
        echo "kit: a run started while a renamed copy ran left the copy's work folder alone; both passed"
        passed=$((passed + 1))
    else
        echo "FAIL kit: a run started while a renamed copy ran (status $rc, the copy's $rc_copy):"
        tr -d '\r' <"$dir/second.txt" | grep -E "earlier run|passed, " | sed 's/^/  /'
        tr -d "\r" <"$dir/copy.txt" | tail -12 | sed "s/^/  copy: /"
        failed=$((failed + 1))
    fi
}

# A work folder kept with --keep is the user's: the next run leaves it, as
# it leaves any folder that is not marked as the check's.
kit_keep() {
    local rc_keep rc_next name kept jobs
    # Side by side (each worker removes its group's cases) and one group
    # after another (the check removes each group's cases itself).
    for jobs in default 1; do
        local how=()
        [ "$jobs" = default ] || how=(--jobs "$jobs")
        run_check "$checks/check.exe" --group tail --keep "${how[@]}" >"$dir/keep.txt" 2>&1
        rc_keep=$?
        name=$(tr -d '\r' <"$dir/keep.txt" | sed -nE 's/^work folder kept: .*[\\]([^\\]+)$/\1/p')
        kept=""
        [ -z "$name" ] || kept=$(find "$prefix/drive_c" -maxdepth 7 -type d -name "$name" -print -quit)
        run_check "$checks/check.exe" --group tail >"$dir/after-keep.txt" 2>&1
        rc_next=$?
        if [ "$rc_keep" -eq 0 ] && [ "$rc_next" -eq 0 ] && [ -n "$kept" ] && [ ! -L "$kept" ] &&
            compgen -G "$kept/cases/*/tail/*" >/dev/null && ! grep -q "earlier run" "$dir/after-keep.txt"; then
            echo "kit: a work folder kept with --keep (--jobs $jobs) was still there, with its cases, after the next run"
            passed=$((passed + 1))
        else
            echo "FAIL kit: a work folder kept with --keep (--jobs $jobs; status $rc_keep, '${name:-no name said}')," \
                "after the next run (status $rc_next): $( [ -n "$kept" ] && [ -d "$kept" ] &&
                    find "$kept" -mindepth 1 -maxdepth 1 -printf '%f ' || echo gone)"
            tr -d '\r' <"$dir/after-keep.txt" | grep -E "earlier run|passed, " | sed 's/^/  /'
            failed=$((failed + 1))
        fi
        # (The run made it at the stage's request: the stage removes it.)
        [ -z "$kept" ] || [ -L "$kept" ] || rm -rf "$kept"
    done
}

# What a user sees in a terminal.
kit_terminal() {
    # In a console its paths show as named: a terminal (tmux, on a server
    # of its own) renders what check.exe writes to its console, and the
    # line naming the exes' folder must hold the folder's name as typed.
    if [ "$names" = yes ]; then
        local sock="launch-kit-$$" screen=""
        tmux -L "$sock" new-session -d -x 200 -y 50 \
            "LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh '$checks/check.exe' --group tail; echo check-ended \$?; sleep 60"
        for _ in $(seq 1 1200); do
            screen=$(tmux -L "$sock" capture-pane -p -t 0 2>/dev/null)
            grep -q '^check-ended' <<<"$screen" && break
            sleep 0.1
        done
        tmux -L "$sock" kill-server 2>/dev/null
        if grep -q "^exes from: .*$odd" <<<"$screen" && grep -q '^check-ended 0' <<<"$screen"; then
            echo "kit: in a terminal check.exe shows the folder '$odd' as named"
            passed=$((passed + 1))
        else
            echo "FAIL kit: in a terminal check.exe did not show the folder '$odd' as named; the screen:"
            grep -E '^(exes from|check-ended)' <<<"$screen" | sed 's/^/  /'
            failed=$((failed + 1))
        fi
    fi
}

# %TEMP% in its short form.
kit_short_temp() {
    # %TEMP% in its short 8.3 form, as hosted Windows runners set it
    # (C:\Users\RUNNER~1\...): the check works in the folder's long form,
    # says so, and passes. (Wine makes short names, and its dir /x shows
    # them; the earlier check worked under the short path, where Wine
    # reports a program started by it under its long one.)
    if [ "$arch" = win32 ] && [ "$names" = yes ]; then
        local user_dir user short_name w flat_short
        user_dir=$(find "$prefix/drive_c/users" -mindepth 1 -maxdepth 1 -type d ! -name Public | head -1)
        user=${user_dir##*/}
        mkdir -p "$user_dir/LongPlainTemporaryFolder"
        short_name=$(LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh cmd /c dir /x "C:\\users\\$user" |
            tr -d '\r' | awk '$NF == "LongPlainTemporaryFolder" && NF >= 6 {print $(NF - 1)}')
        for w in TEMP TMP; do
            LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh reg add 'HKCU\Environment' /v $w \
                /t REG_EXPAND_SZ /d "C:\\users\\$user\\$short_name" /f >/dev/null 2>&1
        done
        LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --stop
        run_check "$checks/check.exe" --group tail --group lookup >"$dir/short.txt" 2>&1
        rc=$?
        flat_short=$(tr -d '\r' <"$dir/short.txt" | tr '\n' ' ' | tr -s ' ')
        if [ -n "$short_name" ] && [[ $short_name == *~* ]] && [ "$rc" -eq 0 ] &&
            grep -qF "LongPlainTemporaryFolder\\: the long form of %TEMP% (C:\\users\\$user\\$short_name\\)" <<<"$flat_short" &&
            [ -z "$(ls -A "$user_dir/LongPlainTemporaryFolder")" ]; then
            echo "kit: with %TEMP% as C:\\users\\$user\\$short_name it worked in the long form and passed"
            passed=$((passed + 1))
        else
            echo "FAIL kit: with %TEMP% in its short form ('${short_name:-none found}'; status $rc):"
            tr -d '\r' <"$dir/short.txt" | grep -E '^FAIL|work folder|passed, ' | head -6 | sed 's/^/  /'
            failed=$((failed + 1))
        fi
        rm -rf "$user_dir/LongPlainTemporaryFolder"
    fi
}

# The check ZIP unzipped alone.
kit_alone() {
    # The check ZIP alone: nothing checked, status 2, and what to do.
    local alone="$dir/alone" out check_zip
    check_zip=$(ls "$PWD"/build/windows/launch-*-windows-check.zip)
    mkdir "$alone"
    (cd "$alone" && cmake -E tar xf "$check_zip")
    run_check "$alone/$top/check/check.exe" >"$dir/alone.txt" 2>&1
    rc=$?
    out=$(tr -d '\r' <"$dir/alone.txt")
    # Its words as one line: the wrapping may split a phrase.
    local flat
    flat=$(tr '\n' ' ' <<<"$out" | tr -s ' ')
    if [ "$rc" -eq 2 ] && grep -q 'found no launcher exe' <<<"$flat" && grep -q 'check.exe FOLDER' <<<"$flat" &&
        ! grep -qE '^[0-9]+ passed, [0-9]+ failed$' <<<"$out"; then
        echo "kit: the check ZIP unzipped alone says what to do:"
        passed=$((passed + 1))
    else
        echo "FAIL kit: the check ZIP unzipped alone (status $rc) did not say what to do:"
        failed=$((failed + 1))
    fi
    sed 's/^/  /' <<<"$out"
}

kit() {
    local arch=$1 prefix=$2 mode="" layout=one names=no w dir top rc passed failed line release checks
    shift 2
    for w in "$@"; do
        case "$w" in
            legacy) mode=legacy ;;
            explorer) layout=explorer ;;
            names) names=yes ;;
            *) echo "kit: unknown word $w" >&2; return 2 ;;
        esac
    done
    dir=$(mktemp -d)
    local into=$dir
    # With "names", the ZIPs go into a folder named with a space, a letter
    # beyond ASCII and CJK, and the user's %TEMP% is such a folder too, as
    # for the accounts of "Jane Doe", "Jürgen" or "テスト".
    local odd="Mein Ördner テスト" temp_before=""
    if [ "$names" = yes ]; then
        into="$dir/$odd"
        mkdir -p "$into"
        temp_before=$(odd_temp "$arch" "$prefix")
        echo "kit: the ZIPs in a folder named '$odd', %TEMP% '$odd_temp_folder'"
    fi
    unzip_both "$into" "$layout" || { rm -rf "$dir"; return 1; }
    echo "kit: the exes in $release, check.exe in $checks"
    top=$(basename "$release")
    if [ "$mode" = legacy ]; then
        # Only the first exe of the list, as its copy without the UTF-8
        # code page.
        local first name
        first=$(exes "" | head -1)
        for name in $(exes ""; exes 64); do
            [ "$name" = "$first" ] || rm "$release/$name.exe" || return 1
        done
        cp "$release/check/$first-legacy.exe" "$release/$first.exe" || return 1
    fi
    run_check() {
        LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/with-xvfb.sh cmake/wine-run.sh "$@"
    }
    temp_listing() {
        local t
        # (And %ProgramData%, where the kit works when %TEMP% is not plain,
        # but for its Microsoft folder: Wine makes the Start Menu's folders
        # there on its first start with a display, which the check never
        # touches.)
        for t in "$prefix"/drive_c/users/*/AppData/Local/Temp "$prefix"/drive_c/users/*/Temp; do
            [ -d "$t" ] && (cd "$t" && find . -mindepth 1 | sort)
        done
        t="$prefix"/drive_c/ProgramData
        [ -d "$t" ] && (cd "$t" && find . -mindepth 1 -path ./Microsoft -prune -o -print | sort)
        return 0
    }
    temp_listing >"$dir/temp-before.txt"
    # What a stopped run left at the drive's root (the lookup's drive-root
    # row makes a folder there), marked as the check's: the run removes it,
    # and leaves nothing there of its own.
    local owner_text planted_root="$prefix/drive_c/launch-e2e-root-1.com"
    owner_text=$(mark_text_of tests/e2e/marks.cpp)
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --warm >/dev/null
    LAUNCH_WINEARCH=$arch WINEPREFIX=$prefix cmake/wine-run.sh --stop
    mkdir -p "$planted_root" && printf '%s\r\n' "$owner_text" >"$planted_root/launch-check-owner.txt"
    # Shown as it comes: a run that hangs shows how far it got.
    run_check "$checks/check.exe" 2>&1 | tee "$dir/out.txt"
    rc=${PIPESTATUS[0]}
    if [ "$mode" = legacy ]; then
        local failed_groups
        failed_groups=$(grep -E '^  [a-z0-9-]+ +[0-9]+ passed, [1-9][0-9]* failed' "$dir/out.txt" | awk '{print $1}' | xargs)
        rm -rf "$dir"
        if [ "$rc" -ne 0 ] && [ -n "$failed_groups" ]; then
            echo "the kit failed on the copy without the UTF-8 code page, as it must, in: $failed_groups"
            echo "1 passed, 0 failed"
            return 0
        fi
        echo "the kit did not fail on the copy without the UTF-8 code page (status $rc)"
        echo "0 passed, 1 failed"
        return 1
    fi
    # Per exe heading ("launch.exe"), each group's line: counts, or skipped.
    tr -d '\r' <"$dir/out.txt" | awk '
        /^launch[^ ]*\.exe$/ {exe = substr($0, 1, length($0) - 4)}
        exe != "" && /^  [a-z0-9-]+ +[0-9]+ passed, [0-9]+ failed/ {print exe, $1, $4 == "0" ? "ran" : "failed"}
        exe != "" && /^  [a-z0-9-]+ +skipped:/ {print exe, $1, "skipped"}' | record_cells "$arch"
    line=$(tr -d '\r' <"$dir/out.txt" | grep -E '^[0-9]+ passed, [0-9]+ failed$' | tail -1)
    passed=${line%% passed*}
    failed=$(sed -E 's/.*passed, ([0-9]+) failed/\1/' <<<"$line")
    [ -n "$line" ] || { passed=0; failed=1; }
    [ "$rc" -eq 0 ] || [ "$failed" -gt 0 ] || failed=1
    # The report's path stands whole on a line of its own, so that it can
    # be copied from the console (the folder's name has spaces in it).
    local report_line
    report_line=$(tr -d '\r' <"$dir/out.txt" | grep -E '^  [A-Z]:\\.*\\check-report\.txt$' | head -1)
    if [ -n "$report_line" ] && [[ "$report_line" == *" "*" "* ]]; then
        echo "kit: the report's path stands whole on a line of its own:$report_line"
        passed=$((passed + 1))
    else
        echo "FAIL kit: no line holds the report's path whole; the lines around it:"
        tr -d '\r' <"$dir/out.txt" | grep -B1 -A2 'keep both' | sed 's/^/  /'
        failed=$((failed + 1))
    fi
    local at_root
    at_root=$(cd "$prefix/drive_c" && find . -maxdepth 1 -name 'launch-e2e-root-*')
    if [ -n "$owner_text" ] && [ -z "$at_root" ]; then
        echo "kit: nothing of check.exe at the drive's root, and the folder a stopped run left there removed"
        passed=$((passed + 1))
    else
        echo "FAIL kit: at the drive's root after check.exe:${at_root:- nothing, but the owner line was not read}"
        rm -rf "$prefix/drive_c"/launch-e2e-root-*
        failed=$((failed + 1))
    fi
    # Nothing of the run is left in %TEMP%.
    temp_listing >"$dir/temp-after.txt"
    local left
    left=$(comm -13 "$dir/temp-before.txt" "$dir/temp-after.txt")
    if [ -z "$left" ]; then
        echo "kit: %TEMP% holds nothing new after check.exe"
        passed=$((passed + 1))
    else
        echo "FAIL kit: check.exe left $(wc -l <<<"$left") entries in %TEMP%, among them:"
        head -5 <<<"$left" | sed 's/^/  /'
        failed=$((failed + 1))
    fi
    kit_stops
    kit_side_by_side
    kit_places
    kit_keep
    kit_terminal
    kit_short_temp
    kit_alone
    rm -rf "$dir"
    [ -z "$temp_before" ] || restore_temp "$arch" "$prefix" "$temp_before"
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# The freestanding check (tests/freestanding/check_free.cpp) against the exes of
# a build: PROGRAM [FOLDER] (without FOLDER it finds them as a user's run
# does: in the folder above its own). Its table: a start by full path through each exe, a bare name on
# PATH, a quoted name, arguments byte for byte, the block and the output
# reaching the child through it, launchwait's status, 127 and its line,
# the child ended with launchwait, a child that outlives its launcher.
freestanding_run() {
    local arch=$1 program=$2 folder=$3 out status=0
    echo "freestanding check, $program${folder:+ against $folder}:"
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm || return 1
    local args=()
    [ -z "$folder" ] || args=("$(winpath "$folder")")
    # Shown as it comes: a run that hangs shows how far it got.
    local shown
    shown=$(mktemp)
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$program" "${args[@]}" </dev/null 2>&1 | tr -d '\r' | tee "$shown"
    [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
    out=$(cat "$shown")
    rm -f "$shown"
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --stop
    counts+=("$(grep -E '^[0-9]+ passed, [0-9]+ failed$' <<<"$out" | tail -1)")
    [ -n "${counts[-1]}" ] || { counts[-1]="0 passed, 1 failed"; status=1; }
    return $status
}

winpath() { printf 'Z:%s' "${1//\//\\}"; }

# launchwait's line in a console: a real terminal (script(1)) with a
# name beyond ASCII, which must show as typed, not as the console's OEM
# code page reads its UTF-8 bytes ("├£berpr├╝fung").
console_line() {
    local prefix=${LAUNCH_WINEPREFIX:?the 32-bit prefix, as the test command sets it} out want waiting
    waiting=$(exes "" waits | head -1)  # the 32-bit launchwait, whose name begins its line
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh --warm || return 1
    want="$waiting$(message k_msg_cannot_start) C:\\Jobs\\Überprüfung\\fehlt.exe$(message k_msg_reason)"
    want+="$(message k_reason_not_found)$(message k_msg_system_error)3$(message k_msg_system_error_end)"
    out=$(WINEDEBUG=-all WINEARCH=win32 WINEPREFIX=$prefix script -qec \
        "stty cols 200; wine '$PWD/build/windows/$waiting.exe' 'C:\\Jobs\\Überprüfung\\fehlt.exe'; echo status \$?" \
        /dev/null </dev/null | tr -d '\r')
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh --stop
    # Exactly the line, once, and nothing after it but the status: a line
    # written twice, or followed by stray characters, fails. (The console's
    # own escape sequences, which show and hide the cursor, go first.)
    local shown
    shown=$(sed -E $'s/\x1b\\[[0-9;?]*[A-Za-z]//g' <<<"$out" | grep -v -e '^$' -e 'XDG_RUNTIME_DIR')
    if [ "$shown" = "$want"$'\n'"status 127" ]; then
        echo "launchwait's line in a terminal shows the name as typed, once: $want"
        counts+=("1 passed, 0 failed")
        return 0
    fi
    echo "FAIL launchwait's line in a terminal; expected '$want' and status 127, got:"
    sed 's/^/  /' <<<"$out"
    counts+=("0 passed, 1 failed")
    return 1
}

# The freestanding check stopped part way (PROGRAM, an absolute path, on the
# exes in FOLDER, in the 32-bit prefix): with Ctrl+C (SIGINT, which Wine
# turns into the console's Ctrl+C) once a row has run, it ends what it
# started, removes its work folder and ends with status 58 (the low byte
# of 0xC000013A); killed outright it leaves its work folder, which the
# next run removes. %TEMP% is as it was after both.
freestanding_stops() {
    local program=$1 folder=$2 prefix=${LAUNCH_WINEPREFIX:?the 32-bit prefix, as the test command sets it} sig out bg rc waited
    local before after status=0
    temp_list() {
        local t
        for t in "$prefix"/drive_c/users/*/AppData/Local/Temp "$prefix"/drive_c/users/*/Temp; do
            [ -d "$t" ] && (cd "$t" && find . -mindepth 1 | sort)
        done
        return 0
    }
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh --warm || return 1
    # The check stopped is a copy in a folder of this stage's own: it is
    # stopped by its path, and the other lane's stage runs its own.
    local own
    own=$(mktemp -d "$PWD/build/stops.XXXXXX")
    cp "$program" "$(dirname "$program")/areporter.exe" "$own/" || return 1
    program="$own/$(basename "$program")"
    before=$(temp_list)
    out=$(mktemp)
    for sig in INT KILL PLANT HELD; do
        local signal=KILL
        [ "$sig" != INT ] || signal=INT
        # A round reads its own lines only: the last round's would stop it at once.
        : >"$out"
        # Three rows at a time: side by side, and still running for about
        # 2 s after the first row's line (at one per processor the rows end
        # together within moments of it, and a stop can come too late).
        LAUNCH_WINEARCH=win32 cmake/wine-run.sh "$program" "$(winpath "$folder")" --jobs 3 </dev/null >"$out" 2>&1 &
        bg=$!
        waited=0
        while ! grep -qE '^  launch.* passed, [0-9]+ failed' "$out" && kill -0 "$bg" 2>/dev/null &&
            [ "$waited" -lt 1200 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        pkill "-$signal" -f "^$program" || echo "freestanding: found no check to stop"
        waited=0
        while kill -0 "$bg" 2>/dev/null && [ "$waited" -lt 900 ]; do
            sleep 0.1
            waited=$((waited + 1))
        done
        kill -0 "$bg" 2>/dev/null && { echo "freestanding: the check still ran 90 s after SIG$signal"; pkill -KILL -f "^$program"; }
        wait "$bg"
        rc=$?
        local left_folders harmed=""
        if [ "$sig" != INT ]; then
            left_folders=$(comm -13 <(printf '%s\n' "$before") <(temp_list) | grep -c '^\./launch-check-[0-9]*-[0-9]*$')
            # The third round plants links and a user's folder where it works.
            local where victims
            victims=$(mktemp -d)
            if [ "$sig" = PLANT ]; then
                harmed=" nothing could be planted;"
                mapfile -t where < <(leftover_work_folder "$prefix"/drive_c/users/*/AppData/Local/Temp \
                    "$prefix"/drive_c/users/*/Temp)
                [ ${#where[@]} -eq 2 ] && plant_for_the_check "${where[0]}" "${where[1]}" "$victims/v" \
                    "$(mark_text_of tests/freestanding/free_work.h)" && harmed=""
            fi
            # The fourth one starts a program from the killed run's work
            # folder, as a launcher created (suspended) but not yet in its
            # job when the check was killed stays: the next run ends it.
            local held_pid="" held_out="$victims/held.out" still=no
            if [ "$sig" = HELD ]; then
                harmed=" no program could be started from its folder;"
                mapfile -t where < <(leftover_work_folder "$prefix"/drive_c/users/*/AppData/Local/Temp \
                    "$prefix"/drive_c/users/*/Temp)
                # (Under a name the run made, which the next run removes.)
                if [ ${#where[@]} -eq 2 ] && cp build/windows/reporter.exe "${where[1]}/areporter.exe"; then
                    REPORTER_OUTPUT=5 REPORTER_SLEEP=600000 LAUNCH_WINEARCH=win32 cmake/wine-run.sh \
                        "${where[1]}/areporter.exe" >"$held_out" 2>&1 &
                    held_pid=$!
                    await_output "$held_out" "$held_pid" 600
                    [ -s "$held_out" ] && harmed=""
                fi
            fi
            LAUNCH_WINEARCH=win32 cmake/wine-run.sh "$program" "$(winpath "$folder")" </dev/null >"$out" 2>&1
            rc=$?
            if [ -n "$held_pid" ]; then
                for _ in $(seq 1 100); do kill -0 "$held_pid" 2>/dev/null || break; sleep 0.1; done
                kill -0 "$held_pid" 2>/dev/null && { still=yes; harmed+=" the program from its folder still ran;"; }
                kill "$held_pid" 2>/dev/null
                wait "$held_pid" 2>/dev/null
                [ "$still" = no ] || { LAUNCH_WINEARCH=win32 cmake/wine-run.sh --stop; rm -rf "${where[1]}"; }
            fi
            [ "$sig" = PLANT ] && [ ${#where[@]} -eq 2 ] &&
                harmed+=$(planted_harmed "${where[0]}" "${where[1]}" "$victims/v" "$out")
            rm -rf "$victims"
        fi
        after=$(temp_list)
        if [ "$sig" = INT ] && [ "$rc" -eq 58 ] && [ "$after" = "$before" ] &&
            tr -d '\r' <"$out" | grep -q "check: stopped; the programs it started have ended, and its work folder is removed" &&
            ! grep -q '^FAIL' "$out" &&
            grep -q "stopped part way; this report holds no result" "$(dirname "$program")/check-report.txt"; then
            echo "freestanding: the check stopped with Ctrl+C ended its programs, said no FAIL, marked its report and left %TEMP% as it was"
            counts+=("1 passed, 0 failed")
        elif [ "$sig" = KILL ] && [ "$left_folders" -eq 1 ] && [ "$rc" -eq 0 ] && [ "$after" = "$before" ] &&
            grep -q "removed what an earlier run" "$out"; then
            echo "freestanding: the work folder of a killed check was removed by the next run, %TEMP% as it was"
            counts+=("1 passed, 0 failed")
        elif [ "$sig" = PLANT ] && [ -z "$harmed" ] && [ "$rc" -eq 0 ] && [ "$after" = "$before" ]; then
            echo "freestanding: the run after a killed check left what was planted where it works and in the leftover as it was (links to files, read-only files and folders, hard links, names it never makes, a marked folder that lets others in), said what it left, and removed all it made"
            counts+=("1 passed, 0 failed")
        elif [ "$sig" = HELD ] && [ -z "$harmed" ] && [ "$rc" -eq 0 ] && [ "$after" = "$before" ] &&
            grep -q "removed what an earlier run" "$out"; then
            echo "freestanding: the run after a killed check ended the program still running from its work folder, then removed the folder"
            counts+=("1 passed, 0 failed")
        else
            echo "FAIL freestanding: the check stopped with SIG$signal (status $rc${left_folders:+, work folders left $left_folders})${harmed:+:$harmed}:"
            comm -13 <(printf '%s\n' "$before") <(printf '%s\n' "$after") | head -5 | sed 's/^/  left: /'
            tr -d '\r' <"$out" | tail -6 | sed 's/^/  /'
            counts+=("0 passed, 1 failed")
            status=1
            # The next round starts as this one did, with nothing of the
            # check running and no work folder in %TEMP%: one fault, one FAIL.
            LAUNCH_WINEARCH=win32 cmake/wine-run.sh --stop
            local t f
            for t in "$prefix"/drive_c/users/*/AppData/Local/Temp "$prefix"/drive_c/users/*/Temp; do
                for f in "$t"/launch-check*-[0-9]*-[0-9a-f]*; do
                    [ -d "$f" ] && [ ! -L "$f" ] && ! grep -qxF "./${f##*/}" <<<"$before" && rm -rf "$f"
                done
            done
        fi
    done
    rm -f "$out"
    rm -rf "$own"
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh --stop
    return $status
}

# The freestanding check (PROGRAM, in a folder with areporter.exe) where
# its folder takes no report (a folder of the report's name is there): the
# report goes to the user's own %TEMP%, never to %ProgramData%. %TEMP% is
# named beyond ASCII, so the check works in %ProgramData%.
freestanding_report_elsewhere() {
    local program=$1 folder=$2 prefix=${LAUNCH_WINEPREFIX:?the 32-bit prefix, as the test command sets it} dir out rc name
    local own shared temp_before
    temp_before=$(odd_temp win32 "$prefix")
    dir=$(mktemp -d)
    mkdir "$dir/check"
    for name in $(exes ""); do cp "$folder/$name.exe" "$dir/"; done
    cp "$program" "$(dirname "$program")/areporter.exe" "$dir/check/"
    name=$(basename "$program" .exe)
    name=${name%-free}-report.txt
    mkdir "$dir/check/$name"
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh --warm || return 1
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh "$dir/check/$(basename "$program")" </dev/null >"$dir/out.txt" 2>&1
    rc=$?
    out=$(tr -d '\r' <"$dir/out.txt")
    LAUNCH_WINEARCH=win32 cmake/wine-run.sh --stop
    own=$(find "$prefix"/drive_c/users -name "$name" -type f)
    shared=$(find "$prefix"/drive_c/ProgramData -name "$name")
    printf '%s\n' "$own" "$shared" | while read -r made; do [ -z "$made" ] || rm -f "$made"; done
    rm -rf "$dir"
    [ -z "$temp_before" ] || restore_temp win32 "$prefix" "$temp_before"
    if [ "$rc" -eq 0 ] && [ -z "$shared" ] && [ "$(grep -c . <<<"$own")" -eq 1 ]; then
        echo "freestanding: with no room for the report beside the check, it went to the user's %TEMP%: ${own#"$prefix"/}"
        counts+=("1 passed, 0 failed")
        return 0
    fi
    echo "FAIL freestanding: with no room for the report beside the check (status $rc): in the users' folders" \
        "'${own:-none}', in %ProgramData% '${shared:-none}'"
    tail -4 <<<"$out" | sed 's/^/  /'
    counts+=("0 passed, 1 failed")
    return 1
}

# The freestanding check against a broken set of exes (FOLDER's exes that
# wait, launchwait, replaced by one that does not, launch, which neither
# waits nor passes a status back) must fail by its status as well as by its
# count: a user and the arm64 stage read only its status.
# PROGRAM ARCH FOLDER SUFFIX; FOLDER is changed.
freestanding_negative() {
    local program=$1 arch=$2 folder=$3 suffix=$4 out rc name stand_in
    stand_in=$(exes "$suffix" not-waits | head -1)
    for name in $(exes "$suffix" waits); do
        cp "$folder/$stand_in.exe" "$folder/$name.exe" || return 1
    done
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm || return 1
    out=$(LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$program" "$(winpath "$folder")" </dev/null 2>&1 | tr -d '\r')
    rc=${PIPESTATUS[0]}
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --stop
    local line
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' <<<"$out" | tail -1)
    if [ "$rc" -eq 1 ] && [ -n "$line" ] && ! grep -q ' 0 failed$' <<<"$line"; then
        echo "the freestanding check failed on exes that wait replaced by $stand_in.exe, as it must: status $rc, $line"
        counts+=("1 passed, 0 failed")
        return 0
    fi
    echo "FAIL the freestanding check on exes that wait replaced by $stand_in.exe: status $rc, '${line:-no count}'"
    sed 's/^/  /' <<<"$out" | tail -20
    counts+=("0 passed, 1 failed")
    return 1
}

# Side by side (by default) the check's rows say what --jobs 1 says, one
# row after another, in the same order: PROGRAM FOLDER ARCH.
# Two runs at once, one of them a copy under another name (as a second
# download is named): the other run, starting, does not take the copy's
# work folder for one that a killed run left (the copy holds its mark).
freestanding_renamed_copy() {
    local program=$1 folder=$2 arch=$3 copy bg rc rc_copy out
    copy=$(mktemp -d)
    cp "$program" "$copy/check-free-copy.exe" && cp "$(dirname "$program")/areporter.exe" "$copy/" || return 1
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm || return 1
    # One row at a time, so that it still works when the other run starts.
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$copy/check-free-copy.exe" "$(winpath "$folder")" --jobs 1 \
        </dev/null >"$copy/copy.txt" 2>&1 &
    bg=$!
    # A row has run: the copy's work folder is there, marked.
    await_output "$copy/copy.txt" "$bg" 1200 " passed, "
    out=$(LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$program" "$(winpath "$folder")" </dev/null 2>&1 | tr -d '\r')
    rc=${PIPESTATUS[0]}
    wait "$bg"
    rc_copy=$?
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --stop
    if [ "$rc" -eq 0 ] && [ "$rc_copy" -eq 0 ] && grep -q " passed, " "$copy/copy.txt" && ! grep -q "earlier run" <<<"$out"; then
        echo "$(basename "$program"): a run started while a renamed copy ran left the copy's work folder alone; both passed"
        counts+=("1 passed, 0 failed")
        rm -rf "$copy"
        return 0
    fi
    echo "FAIL $(basename "$program"): a run started while a renamed copy ran (status $rc, the copy's $rc_copy):"
    grep -E "earlier run|passed, " <<<"$out" | tail -4 | sed 's/^/  /'
    tr -d '\r' <"$copy/copy.txt" | tail -8 | sed 's/^/  copy: /'
    counts+=("0 passed, 1 failed")
    rm -rf "$copy"
    return 1
}

freestanding_side_by_side() {
    local program=$1 folder=$2 arch=$3 one many rc_one rc_many
    rows() { grep -E '^  [a-z0-9]+/[a-z0-9-]+ +[0-9]+ passed, [0-9]+ failed$|^[0-9]+ passed, [0-9]+ failed$' <<<"$1"; }
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm || return 1
    one=$(LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$program" "$(winpath "$folder")" --jobs 1 </dev/null 2>&1 | tr -d '\r')
    rc_one=${PIPESTATUS[0]}
    many=$(LAUNCH_WINEARCH=$arch cmake/wine-run.sh "$program" "$(winpath "$folder")" </dev/null 2>&1 | tr -d '\r')
    rc_many=${PIPESTATUS[0]}
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --stop
    if [ "$rc_one" -eq 0 ] && [ "$rc_many" -eq 0 ] && [ "$(rows "$one" | wc -l)" -gt 3 ] &&
        [ "$(rows "$one")" = "$(rows "$many")" ]; then
        echo "$(basename "$program"): side by side its rows said what --jobs 1 said, in the same order"
        counts+=("1 passed, 0 failed")
    else
        echo "FAIL $(basename "$program"): side by side (status $rc_many) its rows did not say what --jobs 1 (status $rc_one) said:"
        diff <(rows "$one") <(rows "$many") | head -8 | sed 's/^/  /'
        counts+=("0 passed, 1 failed")
        return 1
    fi
}

freestanding() {
    local status=0
    if [ "${1:-}" = arm64 ]; then
        # As a user on Windows on ARM runs it: check64a.exe from the check
        # ZIP, unzipped with the release ZIP into one fresh folder. The
        # ARM64 Wine has one prefix layout, 64-bit, and runs ARM64 programs
        # only.
        # From a folder named with a space, a letter beyond ASCII and CJK,
        # with such a %TEMP%.
        local dir z prefix=${LAUNCH_WINEPREFIX64:?} temp_before
        mkdir -p build/arm64
        dir="$(mktemp -d "$PWD/build/arm64/kit.XXXXXX")/Mein Ördner テスト"
        mkdir -p "$dir"
        for z in build/windows/launch-*-windows.zip build/windows/launch-*-windows-check.zip; do
            (cd "$dir" && cmake -E tar xf "$OLDPWD/$z") || { rm -rf "$dir"; return 1; }
        done
        temp_before=$(odd_temp win64 "$prefix")
        echo "check64a.exe from a folder named 'Mein Ördner テスト', %TEMP% '$odd_temp_folder'"
        local top
        top=$(ls "$dir")
        freestanding_run win64 "$dir/$top/check/check64a.exe" "" || status=1
        freestanding_negative "$dir/$top/check/check64a.exe" win64 "$dir/$top" 64a || status=1
        # The check ZIP unzipped alone: nothing checked, status 2, and what
        # to do.
        for name in $(exes 64a); do rm -f "$dir/$top/$name.exe"; done
        local out rc
        LAUNCH_WINEARCH=win64 cmake/wine-run.sh --warm || status=1
        out=$(LAUNCH_WINEARCH=win64 cmake/wine-run.sh "$dir/$top/check/check64a.exe" </dev/null 2>&1 | tr -d '\r')
        rc=${PIPESTATUS[0]}
        LAUNCH_WINEARCH=win64 cmake/wine-run.sh --stop
        sed 's/^/  /' <<<"$out"
        if [ "$rc" -eq 2 ] && grep -q "found no $(exes 64a | head -1).exe" <<<"$out" &&
            grep -q 'check64a.exe FOLDER' <<<"$out"; then
            echo "check64a.exe without the exes says what to do"
            counts+=("1 passed, 0 failed")
        else
            echo "FAIL check64a.exe without the exes (status $rc) did not say what to do"
            counts+=("0 passed, 1 failed")
            status=1
        fi
        [ -z "$temp_before" ] || restore_temp win64 "$prefix" "$temp_before"
        rm -rf "$(dirname "$dir")"
    else
        # The 32-bit check laid out as Explorer's "Extract All" lays out the
        # two ZIPs (one folder per ZIP, side by side): it must find the
        # exes beside its own folder. The 64-bit one is named the folder.
        local side
        side=$(mktemp -d)
        mkdir -p "$side/launch-1-windows/launch-1" "$side/launch-1-windows-check/launch-1/check"
        for name in $(exes ""); do cp "build/windows/$name.exe" "$side/launch-1-windows/launch-1/"; done
        cp build/windows/check-free.exe build/windows/areporter.exe "$side/launch-1-windows-check/launch-1/check/"
        freestanding_run win32 "$side/launch-1-windows-check/launch-1/check/check-free.exe" "" || status=1
        rm -rf "$side"
        # The rest from copies of the builds' files in folders of this
        # stage's own: each run writes its report beside the check, and the
        # other lane's stage runs the same checks at the same time.
        local w32 w64 name
        w32=$(mktemp -d "$PWD/build/free32.XXXXXX") w64=$(mktemp -d "$PWD/build/free64.XXXXXX")
        for name in $(exes "") check-free areporter; do cp "build/windows/$name.exe" "$w32/"; done
        for name in $(exes 64) check64-free areporter; do cp "build/windows64/$name.exe" "$w64/"; done
        freestanding_run win64 "$w64/check64-free.exe" "$w64" || status=1
        freestanding_side_by_side "$w32/check-free.exe" "$w32" win32 || status=1
        freestanding_renamed_copy "$w32/check-free.exe" "$w32" win32 || status=1
        local broken
        broken=$(mktemp -d)
        for name in $(exes ""); do cp "build/windows/$name.exe" "$broken/"; done
        freestanding_negative "$w32/check-free.exe" win32 "$broken" "" || status=1
        rm -rf "$broken"
        freestanding_stops "$w32/check-free.exe" "$w32" || status=1
        freestanding_report_elsewhere "$w32/check-free.exe" "$w32" || status=1
        rm -rf "$w32" "$w64"
        console_line || status=1
    fi
    # One closing count over the runs.
    printf '%s\n' "${counts[@]}" | awk '{p += $1; f += $3} END {printf "%d passed, %d failed\n", p, f}'
    return $status
}

case "${1:-}" in
    suite) shift; suite "$@" ;;
    kit) shift; kit "$@" ;;
    freestanding) shift; counts=(); freestanding "$@" ;;
    *) echo "usage: e2e-stages.sh suite PRESET | kit ARCH PREFIX [legacy] [explorer] [names] | freestanding [arm64]" >&2
        exit 2 ;;
esac
