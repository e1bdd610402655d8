#!/usr/bin/env bash
# The CI workflows, checked as far as a machine without GitHub can:
# - each validates against the published workflow schema (action-validator,
#   pinned by scripts/workflow-check/package-lock.json, set up by setup.sh;
#   when set-up could not install it, this fails naming the cause);
# - the ZIPs it names are the ones CPack makes: each launch-*.zip it names
#   matches one of the two in CPack's configuration (build/windows), a
#   path to them is build/windows, and it names both;
# - each check\NAME.exe it runs is in the check ZIP's check folder, and each
#   check\NAME-report.txt it keeps is the report of one of those;
# - what GitHub's own rules make silently wrong (scripts/workflow-check/):
#   a runner label not in runner-labels.txt; a `uses:` that is not pinned
#   to its commit's full SHA with its release in a comment, as pins.txt
#   lists it; an `&&` or `||` list in a run block (a failure before the
#   list's last command does not stop `bash -e`); a PowerShell block that
#   does not make a native command's failure an error; `always()` (which
#   also runs when the run is cancelled: `!cancelled()`); a kept path
#   outside the folder the ZIPs are unzipped into; a checkout that leaves
#   its token behind; no `concurrency` that cancels an overtaken run; a
#   step that runs a check without a time bound below its job's.
# Needs the windows build and its ZIPs. One line per check, then the count.
# Usage: check-workflow.sh [WORKFLOW...] (default: .github/workflows/*.yml)
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
# (LAUNCH_VALIDATOR and LAUNCH_VALIDATOR_FAILED: the guards stage's stand-ins;
# LAUNCH_AWK: the awk that reads the rules, awk by default.)
validator=${LAUNCH_VALIDATOR:-build/tools/workflow-check/node_modules/.bin/action-validator}
validator_failed=${LAUNCH_VALIDATOR_FAILED:-build/tools/workflow-check.failed}
build=build/windows
passed=0 failed=0
ok() { echo "ok   $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1"; [ -z "${2:-}" ] || sed 's/^/  /' <<<"$2"; failed=$((failed + 1)); }

workflows=("$@")
[ ${#workflows[@]} -gt 0 ] || workflows=(.github/workflows/*.yml)
# The ZIPs' names, from CPack's own configuration, and the check ZIP's list.
zips=$(sed -nE 's/^set\(CPACK_ARCHIVE_(RELEASE|CHECK)_FILE_NAME "([^"]+)"\)$/\2.zip/p' "$build/CPackConfig.cmake" \
    2>/dev/null)
kit_zip=$(grep -- '-check\.zip$' <<<"$zips")
if [ "$(wc -w <<<"$zips")" -ne 2 ] || [ ! -s "$build/$kit_zip" ]; then
    echo "FAIL workflow: no ZIPs of CPack's in $build (build them first: cmake --build --preset windows --target package)"
    echo "0 passed, 1 failed"
    exit 1
fi
kit_files=$(cmake -E tar tf "$build/$kit_zip")

for wf in "${workflows[@]}"; do
    if [ ! -s "$wf" ]; then
        fail "$wf: no such workflow"
        continue
    fi
    if [ ! -x "$validator" ]; then
        cause=$(cat "$validator_failed" 2>/dev/null)
        fail "$wf: the workflow validator is not installed (${cause:-run bash scripts/setup.sh}); behind a proxy" \
            "that intercepts TLS, npm needs the proxy's CA: NODE_EXTRA_CA_CERTS=/path/to/proxy-ca.pem bash scripts/setup.sh" \
            "(build/tools/workflow-check.log has npm's output)"
    elif out=$("$validator" "$wf" 2>&1); then
        ok "$wf: valid against the workflow schema"
    else
        # The validator's JSON names each key it refused ("detail").
        fail "$wf: the workflow schema refuses it" \
            "$(grep -E '"(detail|path)"' <<<"$out" | sed -E 's/^ +//' | sort -u | head -20)"
    fi

    # (Patterns, kept from the shell's own globbing.)
    mapfile -t named < <(grep -oE "[A-Za-z0-9_./*-]*launch-[A-Za-z0-9_.*-]*\.zip" "$wf" | sort -u)
    [ ${#named[@]} -gt 0 ] || fail "$wf: names no ZIP"
    for token in "${named[@]}"; do
        base=${token##*/} dir=""
        [ "$token" = "$base" ] || dir=${token%/*}
        match=""
        for z in $zips; do
            # shellcheck disable=SC2053 # the workflow's name is a pattern
            [[ $z == $base ]] && match+="$z "
        done
        if [ -z "$match" ]; then
            fail "$wf: $token matches none of CPack's ZIPs ($(tr '\n' ' ' <<<"$zips"| sed 's/ $//'))"
        elif [ -n "$dir" ] && [ "$dir" != "$build" ]; then
            fail "$wf: $token: CPack makes its ZIPs in $build, not $dir"
        else
            ok "$wf: $token is ${match% }"
        fi
    done
    for z in $zips; do
        hit=no
        for token in "${named[@]}"; do
            # shellcheck disable=SC2053
            [[ $z == ${token##*/} ]] && hit=yes
        done
        [ "$hit" = yes ] && ok "$wf: names $z" || fail "$wf: never names $z"
    done

    for exe in $(grep -oE 'check[\\/][A-Za-z0-9_-]+\.exe' "$wf" | sed -E 's/^check.//' | sort -u); do
        if grep -qE "^[^/]+/check/$exe\$" <<<"$kit_files"; then
            ok "$wf: check\\$exe is in $kit_zip"
        else
            fail "$wf: check\\$exe is not in $kit_zip"
        fi
    done
    for report in $(grep -oE 'check[\\/][A-Za-z0-9_-]+-report\.txt' "$wf" | sed -E 's/^check.//' | sort -u); do
        if grep -qE "^[^/]+/check/${report%-report.txt}\.exe\$" <<<"$kit_files"; then
            ok "$wf: check\\$report is the report of check\\${report%-report.txt}.exe"
        else
            fail "$wf: check\\$report is the report of no exe in $kit_zip"
        fi
    done

    # GitHub's rules, read line by line (the workflow's own layout: a step
    # opens with "- ", its keys below it).
    while IFS= read -r finding; do
        case "$finding" in
            ok\ *) ok "$wf: ${finding#ok }" ;;
            note\ *) echo "note $wf: ${finding#note }" ;;
            *) fail "$wf: $finding" ;;
        esac
    done < <("${LAUNCH_AWK:-awk}" -v labels="$(grep -v '^#' scripts/workflow-check/runner-labels.txt)" \
        -v pins="$(grep -v '^#' scripts/workflow-check/pins.txt)" -f scripts/workflow-check/rules.awk "$wf")
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
