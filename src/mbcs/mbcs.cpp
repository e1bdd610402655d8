// Lead-byte table and lead-byte-aware searches.
#include "mbcs/mbcs.h"

#include "platform/platform.h"

multibyte_state g_multibyte;

namespace {

struct builtin_code_page {
    uint32_t code_page;
    uint32_t locale;
    unsigned char ranges[8];  // pairs (low, high), closed by a zero pair
};

// Used without asking the platform: its answers for these differ between
// systems (Wine reports 1361 as 0x84-0xD3, for one).
const builtin_code_page k_builtin[] = {
    {932, 1041, {0x81, 0x9F, 0xE0, 0xFC, 0, 0, 0, 0}},
    {936, 2052, {0x81, 0xFE, 0, 0, 0, 0, 0, 0}},
    {949, 1042, {0x81, 0xFE, 0, 0, 0, 0, 0, 0}},
    {950, 1028, {0x81, 0xFE, 0, 0, 0, 0, 0, 0}},
    {1361, 0, {0x81, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9, 0, 0}},
};

void clear_lead_table() {
    for (int i = 0; i < 256; i++) g_multibyte.lead[i] = 0;
    g_multibyte.has_lead_bytes = false;
}

// Marks each (low, high) pair up to the first pair holding a zero.
void mark_ranges(const unsigned char* pairs, int pair_count) {
    for (int i = 0; i < pair_count; i++) {
        unsigned low = pairs[2 * i], high = pairs[2 * i + 1];
        if (low == 0 || high == 0) break;
        for (unsigned b = low; b <= high; b++) g_multibyte.lead[b] = 1;
        g_multibyte.has_lead_bytes = true;
    }
}

// Without lead bytes (single-byte code pages, UTF-8) a byte sought stands
// for itself: no lock, no table. (The single-byte state compares the low 8
// bits of any value, as it always has.)
bool plain_byte_search(uint32_t ch) {
    return !g_multibyte.has_lead_bytes && (g_multibyte.code_page == 0 || ch < 256);
}

void enter_single_byte_state() {
    clear_lead_table();
    g_multibyte.code_page = 0;
    g_multibyte.locale = 0;
}

}  // namespace

void set_multibyte_code_page(uint32_t code_page) {
    os_lock_enter(OS_LOCK_MULTIBYTE);
    if (code_page != g_multibyte.code_page) {
        const builtin_code_page* builtin = nullptr;
        for (const builtin_code_page& b : k_builtin)
            if (b.code_page == code_page) builtin = &b;
        os_cp_info info;
        if (builtin) {
            clear_lead_table();
            mark_ranges(builtin->ranges, 4);
            g_multibyte.code_page = code_page;
            g_multibyte.locale = builtin->locale;
        } else if (os_code_page_info(code_page, &info) != 0 || info.max_char_size == 1) {
            enter_single_byte_state();
        } else {
            clear_lead_table();
            mark_ranges(info.lead_bytes, 6);
            g_multibyte.code_page = code_page;
            g_multibyte.locale = 0;
        }
    }
    os_lock_leave(OS_LOCK_MULTIBYTE);
}

bool is_lead_byte(unsigned char b) { return g_multibyte.lead[b] != 0; }

uint32_t multibyte_locale() { return g_multibyte.locale; }

const char* find_first_char(const char* s, uint32_t ch) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    if (plain_byte_search(ch)) {
        unsigned char want = static_cast<unsigned char>(ch);
        for (;; p++) {
            if (*p == want) return reinterpret_cast<const char*>(p);
            if (*p == 0) return nullptr;
        }
    }
    const char* found = nullptr;
    os_lock_enter(OS_LOCK_MULTIBYTE);
    for (;;) {
        if (g_multibyte.lead[*p]) {
            if (p[1] == 0) break;
            if (p[0] * 256u + p[1] == ch) {
                found = reinterpret_cast<const char*>(p);
                break;
            }
            p += 2;
        } else if (*p == 0) {
            if (ch == 0) found = reinterpret_cast<const char*>(p);
            break;
        } else if (*p == ch) {
            found = reinterpret_cast<const char*>(p);
            break;
        } else {
            p++;
        }
    }
    os_lock_leave(OS_LOCK_MULTIBYTE);
    return found;
}

const char* find_last_char(const char* s, uint32_t ch) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    const unsigned char* found = nullptr;
    if (plain_byte_search(ch)) {
        unsigned char want = static_cast<unsigned char>(ch);
        for (;; p++) {
            if (*p == want) found = p;
            if (*p == 0) return reinterpret_cast<const char*>(found);
        }
    }
    os_lock_enter(OS_LOCK_MULTIBYTE);
    for (;;) {
        if (g_multibyte.lead[*p]) {
            if (p[1] == 0) {
                // A lone lead byte at the end: the terminator stands in when
                // nothing matched before it.
                if (!found) found = p + 1;
                break;
            }
            if (p[0] * 256u + p[1] == ch) found = p;
            p += 2;
        } else {
            if (*p == ch) found = p;
            if (*p == 0) break;
            p++;
        }
    }
    os_lock_leave(OS_LOCK_MULTIBYTE);
    return reinterpret_cast<const char*>(found);
}

bool code_page_is_utf8() { return g_multibyte.code_page == CODE_PAGE_UTF8; }

size_t char_length(const char* s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    if (!p[0]) return 1;
    if (is_lead_byte(p[0])) return p[1] ? 2 : 1;
    if (!code_page_is_utf8() || p[0] < 0xC0) return 1;
    size_t n = 1;
    while (n < 4 && (p[n] & 0xC0) == 0x80) n++;
    return n;
}

unsigned byte_units(unsigned char b) {
    if (!code_page_is_utf8() || b < 0x80) return 1;
    if (b < 0xC0) return 0;
    return b >= 0xF0 ? 2 : 1;  // four bytes make a surrogate pair
}

size_t text_units(const char* s, size_t n) {
    size_t units = 0;
    for (size_t i = 0; i < n; i++) units += byte_units(static_cast<unsigned char>(s[i]));
    return units;
}
