#!/usr/bin/env bash
# The checks that read the sources without building them: every link in
# the Markdown resolves (check-links.sh), and shellcheck finds nothing at
# warning level or above in any shell script. One closing count.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2
passed=0 failed=0
count() {  # NAME COMMAND...: runs it, counts it once
    if "${@:2}"; then
        echo "ok   $1"
        passed=$((passed + 1))
    else
        echo "FAIL $1"
        failed=$((failed + 1))
    fi
}
count "links: every link in README.md and docs/ resolves" bash scripts/check-links.sh
mapfile -t scripts < <(git ls-files '*.sh' .ci/run 2>/dev/null || ls scripts/*.sh cmake/*.sh bench/*.sh .ci/run)
count "shellcheck: ${#scripts[@]} scripts, no warning" shellcheck -S warning "${scripts[@]}"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
