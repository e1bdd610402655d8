// Shared by the fuzz targets: a fresh process over the fake, and a check
// that reports the input's property and aborts, so libFuzzer keeps the case.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

#include "launcher/environment.h"
#include "launcher/handles.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/fake.h"

inline void fuzz_reset(const fake_script& script) {
    fake_reset(script);
    g_multibyte = multibyte_state();
    g_handles = handle_table();
    g_environment = environment_state();
}

#define FUZZ_CHECK(cond, ...)                                              \
    do {                                                                   \
        if (!(cond)) {                                                     \
            std::fprintf(stderr, "property failed: %s\n  ", #cond);        \
            std::fprintf(stderr, __VA_ARGS__);                             \
            std::fprintf(stderr, "\n");                                    \
            std::abort();                                                  \
        }                                                                  \
    } while (0)

// The code pages the fuzzers choose from: single-byte, the five built-in,
// one the platform reports, one it does not know, and UTF-8.
const uint32_t FUZZ_CODE_PAGES[] = {1252, 932, 936, 949, 950, 1361, 20932, 4242, 65001};
const int FUZZ_CODE_PAGE_COUNT = 9;
const unsigned char FUZZ_REPORTED_RANGES[12] = {0xA1, 0xA3, 0xB0, 0xA0, 0xC0, 0xC8, 0, 0};

inline fake_script fuzz_code_page_script(uint32_t acp) {
    fake_script s;
    s.ansi_code_page = acp;
    os_cp_info reported = {2, {}};
    for (int i = 0; i < 12; i++) reported.lead_bytes[i] = FUZZ_REPORTED_RANGES[i];
    s.code_pages[20932] = reported;
    s.code_pages[1252] = os_cp_info{1, {}};
    return s;
}

// Lead bytes as the code page's ranges give them, computed apart from the
// launcher's own table.
inline bool fuzz_is_lead(uint32_t cp, unsigned char b) {
    switch (cp) {
        case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        case 936: case 949: case 950: return b >= 0x81 && b <= 0xFE;
        case 1361: return (b >= 0x81 && b <= 0xD3) || (b >= 0xD8 && b <= 0xDE) || (b >= 0xE0 && b <= 0xF9);
        case 20932: return (b >= 0xA1 && b <= 0xA3) || (b >= 0xC0 && b <= 0xC8);
        default: return false;
    }
}
