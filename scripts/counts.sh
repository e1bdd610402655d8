# shellcheck shell=bash
# The closing count every stage of the test command ends its output with,
# "N passed, N failed", for the scripts (sourced).
# ctest_count FILE prints ctest's own summary in FILE ("N% tests passed, N
# tests failed out of N") as that line; a FILE without it (ctest cut off,
# or never run) gives one failure, saying so.
ctest_count() {
    local line out_of bad
    line=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$1" 2>/dev/null | tail -1)
    if [ -z "$line" ]; then
        echo "FAIL ctest: its output holds no summary line (cut off, or ctest did not run)"
        echo "0 passed, 1 failed"
        return 0
    fi
    out_of=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.*passed, ([0-9]+) tests? failed.*/\1/' <<<"$line")
    echo "$((out_of - bad)) passed, $bad failed"
}
