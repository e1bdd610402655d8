// The bookkeeping of checks: each passed or failed, a failure printed and
// copied to the report, and the closing count.
#include "rig.h"

#include <cstdio>

check_totals g_totals;
std::FILE* g_failure_copy = nullptr;

void check_bytes(const std::string& where, const std::string& what, const std::string& expected,
                 const std::string& got) {
    // A case cut short by a stop is no failure of the exes: nothing is said.
    if (g_stopping) return;
    if (expected == got) {
        g_totals.passed++;
        return;
    }
    g_totals.failed++;
    std::string line = "FAIL " + where + ": " + what + "\n  expected: '" + printable(expected) + "'\n  got:      '" +
                       printable(got) + "'\n";
    say_text(line);
    if (g_failure_copy) std::fputs(line.c_str(), g_failure_copy);
}

void check_true(const std::string& where, const std::string& what, bool ok, const std::string& detail) {
    if (g_stopping) return;
    if (ok) {
        g_totals.passed++;
        return;
    }
    g_totals.failed++;
    std::string line = "FAIL " + where + ": " + what + " " + detail + "\n";
    say_text(line);
    if (g_failure_copy) std::fputs(line.c_str(), g_failure_copy);
}

int finish_checks() {
    say_f("second tries: %d of %d launches\n", g_totals.second_tries, g_totals.launches);
    check_true("rig", "at most " + std::to_string(k_second_tries_allowed) + " launches tried a second time",
               g_totals.second_tries <= k_second_tries_allowed, std::to_string(g_totals.second_tries));
    say_f("%d passed, %d failed\n", g_totals.passed, g_totals.failed);
    std::fflush(stdout);
    return g_totals.failed == 0 && g_totals.passed > 0 ? 0 : 1;
}
