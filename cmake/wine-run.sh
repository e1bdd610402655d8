#!/usr/bin/env bash
# Runs a Windows program under Wine in the build's own prefix, made on first
# use. CTest calls this for every test when cross-building. LAUNCH_WINEARCH
# picks the prefix's layout: win32 (the default) or win64 (WOW64, as on
# current Windows); with wine64 installed a new prefix is 64-bit unless told.
# WINEPREFIX, when set, names the prefix; otherwise LAUNCH_WINEPREFIX or
# LAUNCH_WINEPREFIX64 does, by layout, and LAUNCH_PREFIX_ROLE (display, cmd)
# names a prefix of its own beside that one, for cases that need a display
# or change the prefix. So one variable moves every prefix of a run (Wine 8
# and Wine 10 must never share one: a newer Wine rewrites a prefix).
# Without them the prefixes are the clone's own, under its build/ (as the
# test command names them): build/wineprefix and build/wineprefix64 for
# Wine 8, build/wine10/... for Wine 10 and later; two clones never share.
# Usage: wine-run.sh PROGRAM [ARGS...] | --warm | --stop
set -euo pipefail
export WINEDEBUG=-all
# Wine keeps a non-ASCII Windows file name in a Unix one only under a UTF-8
# locale; a caller without one (a minimal root sets none) gets C.UTF-8,
# which Debian's C library always has. A UTF-8 locale of the caller's own
# stays: it sets the ANSI code page (ja_JP.UTF-8 gives 932).
if [ "$(locale charmap 2>/dev/null)" != UTF-8 ]; then
    export LC_ALL=C.UTF-8
fi
# At every process start Wine looks through the registry's time zones, key
# by key, for the one that matches the host's (most of a start's server
# requests). A zone the first key matches ends that at once: UTC+4:30
# without daylight saving, "Afghanistan Standard Time". Nothing the tests
# check reads the local time; a start takes about half as long (see
# docs/development.md).
export TZ='<+0430>-4:30'
export WINEARCH="${LAUNCH_WINEARCH:-win32}"
if [ -z "${WINEPREFIX:-}" ]; then
    clone_build="$(cd "$(dirname "$0")/.." && pwd)/build"
    major=$(wine --version 2>/dev/null | sed -nE 's/^wine-([0-9]+).*/\1/p')
    [ "${major:-8}" -lt 10 ] || clone_build="$clone_build/wine10"
    if [ "$WINEARCH" = win64 ]; then
        WINEPREFIX="${LAUNCH_WINEPREFIX64:-$clone_build/wineprefix64}"
    else
        WINEPREFIX="${LAUNCH_WINEPREFIX:-$clone_build/wineprefix}"
    fi
    [ -z "${LAUNCH_PREFIX_ROLE:-}" ] || WINEPREFIX="$WINEPREFIX-$LAUNCH_PREFIX_ROLE"
fi
export WINEPREFIX
if [ "${1:-}" = --stop ]; then
    [ ! -f "$WINEPREFIX/system.reg" ] || wineserver -k 2>/dev/null || true
    exit 0
fi
# A new prefix is made beside its place and moved there only once complete:
# a first start under load has left a prefix without its system files,
# which no program could then use. Up to three tries.
make_prefix() {
    local target=$WINEPREFIX tmp="$WINEPREFIX.new" try
    for try in 1 2 3; do
        rm -rf "$tmp"
        # (The lock below is this shell's alone: a Wine process that
        # outlived its server would hold it otherwise.)
        if WINEPREFIX="$tmp" wineboot -i >"$tmp.log" 2>&1 9>&- && WINEPREFIX="$tmp" wineserver -w 9>&- &&
            [ -f "$tmp/system.reg" ] && [ -f "$tmp/drive_c/windows/system32/kernel32.dll" ]; then
            rm -rf "$target" "$tmp.log"
            mv "$tmp" "$target"
            return 0
        fi
        WINEPREFIX="$tmp" wineserver -k 2>/dev/null 9>&- || true
        echo "wine-run: making the prefix $target failed (try $try):" >&2
        tail -5 "$tmp.log" >&2 || true
    done
    return 1
}
if [ ! -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    exec 9>"$WINEPREFIX.lock"
    flock 9
    [ -f "$WINEPREFIX/drive_c/windows/system32/kernel32.dll" ] || make_prefix
    exec 9>&-
fi
case "${1:-}" in
    --warm)
        # Keeps the prefix's server up until --stop, with the prefix's
        # service processes started now, by a program whose standard handles
        # go nowhere: the first Wine program of a server starts them and they
        # inherit its standard handles, so a test that came first would never
        # see its output pipe close (CTest waits for that). A server already
        # up is stopped first: its services may hold anything.
        # The server itself gets no standard handles of the caller's either:
        # it would hold a pipe that the caller reads to its end.
        wineserver -k 2>/dev/null || true
        wineserver -w
        wineserver -p </dev/null >/dev/null 2>&1
        # (A prefix may have a stand-in for cmd.exe: its answer does not matter.)
        wine cmd /c exit </dev/null >/dev/null 2>&1 || true
        exit 0 ;;
esac
# Wine itself has failed to start a program under load ("Application could
# not be started ... ShellExecuteEx failed: Internal error"), before the
# program ran. That start, and only that failure (Wine's message and no
# output from the program), is tried again, up to twice, with a note on
# standard error; a failure of the program itself is never retried. The
# message is in the locale's language (under ja_JP.UTF-8 it is Japanese, in
# code page 932's bytes) but always names ShellExecuteEx.
# The program's output goes to files and is passed on as it comes (a run
# that hangs shows how far it got), by readers that end with the program:
# a pipe would also wait for every grandchild that inherited it.
# LAUNCH_WINE=COMMAND runs COMMAND in place of wine (the self-test of this
# retry, scripts/self-test.sh).
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
exec 3<&0
for try in 1 2 3; do
    : >"$out"
    : >"$err"
    ${LAUNCH_WINE:-wine} "$@" <&3 >"$out" 2>"$err" &
    pid=$!
    tail -q -s 0.1 --pid=$pid -n +1 -f "$out" &
    out_reader=$!
    tail -q -s 0.1 --pid=$pid -n +1 -f "$err" >&2 &
    err_reader=$!
    rc=0
    wait $pid || rc=$?
    wait $out_reader $err_reader || true
    if [ "$rc" -ne 0 ] && [ "$try" -lt 3 ] && [ ! -s "$out" ] && grep -aq 'ShellExecuteEx' "$err"; then
        echo "wine-run: Wine could not start $1 (try $try, status $rc): $(tr -d '\r' <"$err" | tr '\n' ' ' | head -c 300)" >&2
        echo "wine-run: starting it again" >&2
        sleep 1
        continue
    fi
    break
done
exit "$rc"
