// The freestanding check's output: the console (as UTF-16), the report,
// and each check counted, a failure written to both.
// (Part of check_free.cpp, included once there, after free_text.h.)
#pragma once

namespace {

// ---- output: the console and the report --------------------------------------

HANDLE g_report = INVALID_HANDLE_VALUE;
DWORD g_passed, g_failed;
// Set once the check is being stopped (on_stop).
volatile LONG g_stopping, g_parked;
// Every process the cases start, the launchers and all they start.
HANDLE g_job;

// Standard output: a console gets the UTF-8 text as UTF-16, so that a
// folder named in any script shows as named; a file or a pipe the bytes.
void say(const text& t) {
    static WCHAR wide_text[k_text];
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode, done;
    if (t.n && GetConsoleMode(out, &mode)) {
        int n = MultiByteToWideChar(CP_UTF8, 0, t.bytes, static_cast<int>(t.n), wide_text, static_cast<int>(k_text));
        if (n > 0 && WriteConsoleW(out, wide_text, static_cast<DWORD>(n), &done, nullptr)) return;
    }
    WriteFile(out, t.bytes, t.n, &done, nullptr);
}

void both(const text& t) {
    say(t);
    DWORD done;
    if (g_report != INVALID_HANDLE_VALUE) WriteFile(g_report, t.bytes, t.n, &done, nullptr);
}

// A check: counted; on a failure the case, the input, what was expected and
// what came, on the console and in the report.
void check(const char* where, const char* what, const text& input, const text& want, const text& got) {
    // A row cut short by a stop is no failure of the exes: nothing is said.
    if (g_stopping) return;
    if (same(want, got)) {
        g_passed++;
        return;
    }
    g_failed++;
    static text t;
    clear(&t);
    add(&t, "FAIL ");
    add(&t, where);
    add(&t, ": ");
    add(&t, what);
    add(&t, "\r\n  input:    ");
    add(&t, input.bytes, input.n);
    add(&t, "\r\n  expected: ");
    add(&t, want.bytes, want.n);
    add(&t, "\r\n  got:      ");
    add(&t, got.bytes, got.n);
    add(&t, "\r\n");
    both(t);
}

}  // namespace
