#!/usr/bin/env bash
# Holds each text conversion the exes make to the flags Windows documents
# for its code page, from Wine's relay trace of the exes' own calls (Wine
# takes flags Windows refuses, so no other test under Wine can see them):
#   MultiByteToWideChar: UTF-8 and 54936 take 0 or MB_ERR_INVALID_CHARS
#     (8) alone; 42, 50220-50222, 50225, 50227, 50229, 57002-57011 and
#     65000 take 0 alone;
#   WideCharToMultiByte: UTF-8 and 54936 take 0 or WC_ERR_INVALID_CHARS
#     (0x80) alone and no default character nor lpUsedDefaultChar; the
#     other code pages do not take WC_ERR_INVALID_CHARS.
# CP_ACP (0) is the code page the exe's GetACP answered. launchwait runs
# in a terminal (its line then goes to a console, through
# MultiByteToWideChar), each 32-bit and 64-bit build, shipped and legacy,
# under the ANSI code pages 1252 and 932. Each run must show the
# conversions it makes, or it fails: a trace that shows none proves
# nothing.
# Usage: relay-contract.sh (after the Windows builds)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
passed=0
failed=0
objdump=x86_64-w64-mingw32-objdump
log=$(mktemp)
trap 'rm -f "$log" "$log.lines"' EXIT

# check_run EXE ARCH PREFIX LOCALE: one launch of a missing program.
check_run() {
    local exe=$1 arch=$2 prefix=$3 locale=$4 base size verdict
    base=$($objdump -p "$exe" | awk '$1 == "ImageBase" {print $2}')
    size=$($objdump -p "$exe" | awk '$1 == "SizeOfImage" {print $2}')
    WINEPREFIX=$prefix WINEARCH=$arch LC_ALL=$locale WINEDEBUG=+relay \
        timeout 120 script -qc "wine '$exe' 'C:\\nothere\\x.exe' a" /dev/null >"$log" 2>&1 </dev/null
    # The exe's own calls: those that return into its image, in the thread
    # that made its job (a console host may be loaded at the same address).
    tr -d '\r' <"$log" >"$log.lines"
    verdict=$(awk -v base="$base" -v size="$size" '
        function hex(s,    i, n, d) {
            n = 0; s = tolower(s)
            for (i = 1; i <= length(s); i++) { d = index("0123456789abcdef", substr(s, i, 1)); if (d) n = n * 16 + d - 1 }
            return n
        }
        function args(line,    a) { a = line; sub(/^[^(]*\(/, "", a); sub(/\) ret=[0-9a-fA-F]+$/, "", a); return a }
        function utf(cp) { return cp == 65001 || cp == 54936 }
        function no_flags(cp) { return cp == 42 || (cp >= 50220 && cp <= 50222) || cp == 50225 || cp == 50227 ||
                                       cp == 50229 || (cp >= 57002 && cp <= 57011) || cp == 65000 }
        {
            if (!match($0, /ret=[0-9a-fA-F]+$/)) next
            ret = hex(substr($0, RSTART + 4))
            if (ret < hex(base) || ret >= hex(base) + hex(size)) next
            thread = substr($0, 1, index($0, ":") - 1)
        }
        NR == FNR { if (own == "" && /Call KERNEL32\.CreateJobObjectA\(/) own = thread; next }
        thread != own { next }
        /Ret  KERNEL32\.GetACP\(\)/ { match($0, /retval=[0-9a-fA-F]+/); acp = hex(substr($0, RSTART + 7, RLENGTH - 7)) }
        /Call KERNEL32\.(MultiByteToWideChar|WideCharToMultiByte)\(/ {
            a = args($0)
            split(a, first, ",")
            cp = hex(first[1]); flags = hex(first[2]); if (cp == 0) cp = acp
            name = $0; sub(/^.*KERNEL32\./, "", name); sub(/\(.*/, "", name)
            bad = ""
            if (name == "MultiByteToWideChar") {
                mb++
                if (utf(cp) && flags != 0 && flags != 8) bad = "flags " first[2] " under " cp
                if (no_flags(cp) && flags != 0) bad = "flags " first[2] " under " cp
            } else {
                wc++
                n = split(a, all, ",")
                if (utf(cp) && flags != 0 && flags != 128) bad = "flags " first[2] " under " cp
                if (utf(cp) && (hex(all[n - 1]) != 0 || hex(all[n]) != 0)) bad = "a default character under " cp
                if (!utf(cp) && int(flags / 128) % 2) bad = "WC_ERR_INVALID_CHARS under " cp
            }
            if (bad != "") { print "FAIL " name ": " bad; fails++ } else oks++
        }
        END { printf "calls %d %d %d %d\n", oks, fails, mb, wc }' "$log.lines" "$log.lines")
    local where
    where="$(basename "$exe") under $locale"
    grep '^FAIL' <<<"$verdict" | sed "s|^FAIL|FAIL $where:|" | sort -u
    read -r _ ok bad mb wc < <(grep '^calls' <<<"$verdict")
    passed=$((passed + ok))
    failed=$((failed + bad))
    if [ "${wc:-0}" -eq 0 ] || [ "${mb:-0}" -eq 0 ]; then
        echo "FAIL $where: the trace shows ${wc:-0} WideCharToMultiByte and ${mb:-0} MultiByteToWideChar calls of its own"
        failed=$((failed + 1))
    else
        echo "$where: $wc WideCharToMultiByte and $mb MultiByteToWideChar calls, $bad against the rules"
    fi
}

for build in windows windows64; do
    arch=win32 prefix=${LAUNCH_WINEPREFIX:-$PWD/build/wineprefix} suffix=""
    if [ "$build" = windows64 ]; then
        arch=win64 prefix=${LAUNCH_WINEPREFIX64:-$PWD/build/wineprefix64} suffix=64
    fi
    LAUNCH_WINEARCH=$arch cmake/wine-run.sh --warm >/dev/null 2>&1 || echo "note: the prefix $prefix did not warm"
    for exe in "build/$build/launchwait$suffix.exe" "build/$build/launchwait$suffix-legacy.exe"; do
        for locale in C.UTF-8 ja_JP.UTF-8; do
            check_run "$PWD/$exe" "$arch" "$prefix" "$locale"
        done
    done
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
