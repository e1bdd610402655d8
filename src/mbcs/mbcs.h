// Lead-byte table of the ANSI code page, and the searches that never take
// the trail byte of a double-byte character for a separator.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct multibyte_state {
    uint32_t code_page;         // 0: single-byte state
    uint32_t locale;            // goes with code_page; 0 when none
    unsigned char lead[256];    // 1 where the byte is a lead byte
    bool has_lead_bytes;        // any byte of `lead` set
};
// The one table; starts cleared, in the single-byte state.
extern multibyte_state g_multibyte;

// Sets the table, current code page and locale for `code_page`. Built-in
// ranges for 932, 936, 949, 950 and 1361; others are asked of the platform,
// and a code page it does not know, or a single-byte one, gives the
// single-byte state. Holds the multibyte lock throughout.
void set_multibyte_code_page(uint32_t code_page);
// True when `b` is a lead byte of the current code page. Takes no lock.
bool is_lead_byte(unsigned char b);
// First occurrence of `ch` (a byte, or lead*256+trail) in `s`; the
// terminator counts when `ch` is 0. Null when not found.
const char* find_first_char(const char* s, uint32_t ch);
// Last occurrence of `ch` in `s`, or null. A string ending in a lone lead
// byte with no earlier match gives the terminator's position.
const char* find_last_char(const char* s, uint32_t ch);
// The locale that goes with the current code page (1041 for 932, ...).
uint32_t multibyte_locale();

// The UTF-8 code page, which a manifest can make the ANSI one.
const uint32_t CODE_PAGE_UTF8 = 65001;
// True when the current code page is UTF-8: limits are then counted in
// UTF-16 units, and the system's ANSI calls can cut long strings.
bool code_page_is_utf8();
// The number of bytes of the character that starts at `s` (at least 1, and
// never past the terminator): a lead byte and its trail, a UTF-8 sequence
// with its continuation bytes, otherwise one byte.
size_t char_length(const char* s);
// How many UTF-16 units the system turns byte `b` into, as it counts its
// path and command-line limits: under UTF-8 a byte that begins a character
// counts one, a four-byte sequence's first byte two, a continuation byte
// none; under every other code page each byte counts one.
unsigned byte_units(unsigned char b);
// The same summed over the `n` bytes at `s`.
size_t text_units(const char* s, size_t n);
