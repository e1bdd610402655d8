// Fuzzes the lead-byte test and both searches under random code pages and
// strings. Input: code page index, two bytes of the character sought (a
// zero first byte means a single byte), then the string.
#include <cstring>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint32_t cp = FUZZ_CODE_PAGES[data[0] % FUZZ_CODE_PAGE_COUNT];
    uint32_t ch = data[1] ? data[1] * 256u + data[2] : data[2];
    std::string s(reinterpret_cast<const char*>(data + 3), size - 3);
    s = s.substr(0, std::strlen(s.c_str()));
    // An exactly sized copy, so that a read past the terminator is caught.
    char* text = static_cast<char*>(std::malloc(s.size() + 1));
    std::memcpy(text, s.c_str(), s.size() + 1);

    fuzz_reset(fuzz_code_page_script(cp));
    if (init_thread_data() != 0 || os_locks_create() != 0) std::abort();
    set_multibyte_code_page(cp);
    bool multibyte = g_multibyte.code_page != 0;
    for (int b = 0; b < 256; b++)
        FUZZ_CHECK(is_lead_byte(static_cast<unsigned char>(b)) == (multibyte && fuzz_is_lead(cp, static_cast<unsigned char>(b))),
                   "cp %u byte %02X", cp, b);

    const char* first = find_first_char(text, ch);
    const char* last = find_last_char(text, ch);
    size_t n = s.size();
    FUZZ_CHECK(!first || (first >= text && first <= text + n), "first out of the string");
    FUZZ_CHECK(!last || (last >= text && last <= text + n), "last out of the string");

    if (!multibyte) {
        // Plain byte searches on the low 8 bits.
        const char* want_first = static_cast<const char*>(std::memchr(text, ch & 0xFF, n + 1));
        const char* want_last = nullptr;
        for (size_t i = 0; i <= n; i++)
            if (static_cast<unsigned char>(text[i]) == (ch & 0xFF)) want_last = text + i;
        FUZZ_CHECK(first == want_first, "cp %u single-byte first", cp);
        FUZZ_CHECK(last == want_last, "cp %u single-byte last", cp);
    } else {
        // Walk the characters: every result is a character start whose full
        // value is the one sought, the first and last of them.
        const char* ref_first = nullptr;
        const char* ref_last = nullptr;
        bool lone_lead = false;
        size_t i = 0;
        for (;;) {
            unsigned char b = static_cast<unsigned char>(text[i]);
            if (fuzz_is_lead(cp, b)) {
                if (text[i + 1] == 0) {
                    lone_lead = true;
                    break;
                }
                uint32_t v = b * 256u + static_cast<unsigned char>(text[i + 1]);
                if (v == ch) {
                    if (!ref_first) ref_first = text + i;
                    ref_last = text + i;
                }
                i += 2;
                continue;
            }
            if (b == ch) {
                if (!ref_first) ref_first = text + i;
                ref_last = text + i;
            }
            if (b == 0) break;
            i++;
        }
        FUZZ_CHECK(first == ref_first, "cp %u first: got %p want %p", cp, (const void*)first, (const void*)ref_first);
        const char* want_last = ref_last ? ref_last : lone_lead ? text + n : nullptr;
        FUZZ_CHECK(last == want_last, "cp %u last", cp);
    }
    FUZZ_CHECK(g_fake.lock_depth[OS_LOCK_MULTIBYTE] == 0, "multibyte lock left held");
    std::free(text);
    return 0;
}
