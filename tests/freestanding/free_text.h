// The freestanding check's byte strings: fixed buffers, no heap, no C
// runtime.
// (Part of check_free.cpp, included once there, after <windows.h>.)
#pragma once

namespace {

// ---- byte strings in fixed buffers ------------------------------------------
// No heap, and every buffer static: a frame over 4 KB would need __chkstk,
// which nothing here provides. Nothing here runs twice at once.

const DWORD k_text = 2048;

struct text {
    char bytes[k_text];
    DWORD n;
};

void clear(text* t) {
    t->n = 0;
    t->bytes[0] = 0;
}

void add(text* t, const char* s, DWORD count) {
    for (DWORD i = 0; i < count && t->n + 1 < k_text; i++) t->bytes[t->n++] = s[i];
    t->bytes[t->n] = 0;
}

void add(text* t, const char* s) { add(t, s, static_cast<DWORD>(lstrlenA(s))); }

void add_number(text* t, DWORD v) {
    char digits[12];
    int k = 0;
    do digits[k++] = static_cast<char>('0' + v % 10);
    while (v /= 10);
    while (k) add(t, &digits[--k], 1);
}

void add_hex(text* t, const char* s, DWORD count) {
    static const char digits[] = "0123456789abcdef";
    for (DWORD i = 0; i < count; i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char pair[2] = {digits[c >> 4], digits[c & 15]};
        add(t, pair, 2);
    }
}

bool same(const text& a, const text& b) {
    if (a.n != b.n) return false;
    for (DWORD i = 0; i < a.n; i++)
        if (a.bytes[i] != b.bytes[i]) return false;
    return true;
}

// `pattern` with %D replaced by `dir` and %R by the case's reporter.
void expand(text* out, const char* pattern, const text& dir) {
    clear(out);
    for (const char* p = pattern; *p; p++) {
        if (p[0] == '%' && (p[1] == 'D' || p[1] == 'R')) {
            add(out, dir.bytes, dir.n);
            if (p[1] == 'R') add(out, "\\areporter.exe");
            p++;
        } else {
            add(out, p, 1);
        }
    }
}

}  // namespace
