// Lead-byte table and the two searches, across code pages.
#include "support.h"

namespace {

// A platform-reported double-byte code page outside the built-in five, and
// one reported with a reversed pair that marks nothing.
const uint32_t CP_REPORTED = 20932;
const uint32_t CP_SINGLE = 1252;   // MaxCharSize 1
const uint32_t CP_UNKNOWN = 4242;  // GetCPInfo fails

// Each entry is the fake's GetCPInfo answer for one page. CP_UNKNOWN is left out on purpose, so
// asking about it fails.
fake_script code_page_script() {
    fake_script s;
    // The bytes are read as pairs of first and last lead byte, up to a 0, 0 pair. Here 0xA1..0xA3
    // and the single byte 0xC0 count, the reversed pair 0xB0, 0xA0 marks nothing, and 0xD0..0xD1
    // stands after the end pair and must be ignored.
    s.code_pages[CP_REPORTED] = os_cp_info{2, {0xA1, 0xA3, 0xB0, 0xA0, 0xC0, 0xC0, 0, 0, 0xD0, 0xD1}};
    s.code_pages[CP_SINGLE] = os_cp_info{1, {0x81, 0x9F}};
    // More than one byte per character but no lead-byte ranges: the page is kept as the current
    // one, yet no byte is a lead byte.
    s.code_pages[65001] = os_cp_info{4, {}};
    return s;
}

struct lead_row {
    uint32_t code_page;
    // 0 when the page asked for is single-byte or unknown, which leaves the single-byte state.
    uint32_t expect_code_page;
    uint32_t expect_locale;
    std::vector<int> lead;      // bytes that must be lead bytes
    std::vector<int> not_lead;  // bytes that must not be
};

// The bytes sit on both sides of each range's edges, so a range off by one fails. For 932, 0x9F
// and 0xE0 must be lead bytes while 0xA0 and 0xDF, just inside the gap, must not.
const lead_row k_lead_rows[] = {
    // built-in tables
    {932,         932,         1041, {0x81, 0x9F, 0xE0, 0xFC},       {0x00, 0x80, 0xA0, 0xA1, 0xDF, 0xFD, 0xFE, 0xFF}},
    {936,         936,         2052, {0x81, 0xFE},                   {0x80, 0xFF, 0x5C}},
    {949,         949,         1042, {0x81, 0xFE},                   {0x80, 0xFF}},
    {950,         950,         1028, {0x81, 0xFE},                   {0x80, 0xFF}},
    {1361,        1361,        0,    {0x81, 0xD3, 0xD8, 0xDE, 0xE0, 0xF9}, {0xD4, 0xD7, 0xDF, 0xFA, 0xFF, 0x80}},
    // asked of the platform
    {CP_REPORTED, CP_REPORTED, 0,    {0xA1, 0xA3, 0xC0},             {0xA0, 0xA4, 0xB0, 0xBF, 0xD0, 0xD1}},
    {CP_SINGLE,   0,           0,    {},                             {0x81, 0x9F, 0xE0}},
    {CP_UNKNOWN,  0,           0,    {},                             {0x81, 0xFE}},
    {65001,       65001,       0,    {},                             {0x81, 0xC3, 0xE2}},
};

TEST(LeadByteTable, MarksExactlyTheRangesOfEachCodePage) {
    for (size_t r = 0; r < sizeof k_lead_rows / sizeof k_lead_rows[0]; r++) {
        const lead_row& row = k_lead_rows[r];
        reset_runtime(code_page_script());
        set_multibyte_code_page(row.code_page);
        EXPECT_EQ(g_multibyte.code_page, row.expect_code_page) << "row " << r << " cp " << row.code_page;
        EXPECT_EQ(multibyte_locale(), row.expect_locale) << "row " << r << " cp " << row.code_page;
        for (int b : row.lead)
            EXPECT_TRUE(is_lead_byte(static_cast<unsigned char>(b))) << "row " << r << " byte " << b;
        for (int b : row.not_lead)
            EXPECT_FALSE(is_lead_byte(static_cast<unsigned char>(b))) << "row " << r << " byte " << b;
        // A maximum of 1 shows the lock was taken and never nested; the depth of 0 below shows it
        // was given back.
        EXPECT_EQ(g_fake.max_lock_depth[OS_LOCK_MULTIBYTE], 1) << "row " << r;
        EXPECT_EQ(g_fake.lock_depth[OS_LOCK_MULTIBYTE], 0) << "row " << r;
    }
}

TEST(LeadByteTable, BuiltInCodePagesNeverAskThePlatform) {
    for (uint32_t cp : {932u, 936u, 949u, 950u, 1361u}) {
        reset_runtime(code_page_script());
        set_multibyte_code_page(cp);
        // The message is built only when the check fails, so calls[0] is not read from an empty
        // log.
        EXPECT_TRUE(g_fake.calls.empty()) << cp << ": " << g_fake.calls[0];
    }
}

TEST(LeadByteTable, SameCodePageTwiceChangesNothing) {
    reset_runtime(code_page_script());
    set_multibyte_code_page(CP_REPORTED);
    // Change the platform's answer: a second call must not ask again.
    g_fake.script.code_pages[CP_REPORTED] = os_cp_info{2, {0x81, 0xFE}};
    set_multibyte_code_page(CP_REPORTED);
    // The one call is the first switch's query. Had the changed answer been read, 0x81 would now
    // be a lead byte.
    EXPECT_EQ(g_fake.calls.size(), 1u);
    EXPECT_FALSE(is_lead_byte(0x81));
    EXPECT_TRUE(is_lead_byte(0xA1));
}

// Goes from a built-in page to a reported one to a failing one. 0x81 leads in 932 only and 0xA1 in
// CP_REPORTED only, so either one still set would be left from the page before.
TEST(LeadByteTable, SwitchingClearsThePreviousTable) {
    reset_runtime(code_page_script());
    set_multibyte_code_page(932);
    set_multibyte_code_page(CP_REPORTED);
    EXPECT_FALSE(is_lead_byte(0x81));
    set_multibyte_code_page(CP_UNKNOWN);
    EXPECT_FALSE(is_lead_byte(0xA1));
    EXPECT_EQ(multibyte_locale(), 0u);
}

struct search_row {
    uint32_t code_page;
    std::string text;
    // A byte, or a double-byte character with its lead byte high: 0x955C is 0x95 followed by 0x5C.
    uint32_t ch;
    // Counted in bytes, not characters: in 936 the colon after one double-byte character is at 2.
    int first;  // index of the result, -1 for none
    // Differs from a plain last match when the text ends in a lone lead byte and nothing matched:
    // the result is then the terminator's index, 3 for "ab\x81". A match found earlier wins, as in
    // "a\\b\x81", which gives 1.
    int last;
};

const std::string SJIS_TABLE = "\x95\x5C";  // one character whose trail byte is 0x5C

// In 932 a backslash, 0x95 0x5C and a backslash lie at 0, 1 to 2, and 3; the 0x5C at 2 is skipped
// as a trail byte, giving 0 and 3. In CP_REPORTED 0xA2 is a lead byte and hides the backslash at
// 1, but 0xA4 is not, so the one at 3 is found.
const search_row k_search_rows[] = {
    // single-byte state: plain byte searches
    {1252,        "a\\b\\c",              '\\',         1,  3},
    {1252,        SJIS_TABLE + "x",       '\\',         1,  1},
    {1252,        "abc",                  0,            3,  3},
    {1252,        "",                     '\\',         -1, -1},
    {1252,        "",                     0,            0,  0},
    {1252,        "ab\x81",               '\\',         -1, -1},
    {1252,        "a/b",                  0x100 + '/',  1,  1},   // low 8 bits only
    // code page 932: trail bytes are never taken for the byte sought
    {932,         SJIS_TABLE + "x",       '\\',         -1, -1},
    {932,         "a\\b",                 '\\',         1,  1},
    {932,         "\x81/",                '/',          -1, -1},   // '/' as a trail byte
    {932,         "\\" + SJIS_TABLE + "\\", '\\',       0,  3},
    {932,         SJIS_TABLE,             0x955C,       0,  0},
    {932,         SJIS_TABLE,             0x95,         -1, -1},
    {932,         "a\x95",                0x95,         -1, 2},    // lone lead byte: terminator
    // a lone lead byte before the terminator
    {932,         "ab\x81",               '\\',         -1, 3},
    {932,         "a\\b\x81",             '\\',         1,  1},
    {932,         "ab\x81",               0,            -1, 3},
    {932,         "abc",                  0,            3,  3},
    {932,         "",                     '\\',         -1, -1},
    {932,         "",                     0,            0,  0},
    {932,         "a.b.c",                '.',          1,  3},
    {932,         "\xA1\\",               '\\',         1,  1},    // 0xA1 is single-byte in 932
    // other code pages
    {936,         "\x81\\:",              ':',          2,  2},
    {949,         "\x81\\",               '\\',         -1, -1},
    {1361,        "\xD9:\\",              ':',          -1, -1},   // colon as a trail byte
    {1361,        "\xD5:\\",              ':',          1,  1},    // 0xD5 is no lead byte
    {CP_REPORTED, "\xA2\\\xA4\\",         '\\',         3,  3},
    {CP_UNKNOWN,  SJIS_TABLE,             '\\',         1,  1},
};

// The pointer must come from a search over this same string's c_str(). A match on the terminator
// gives the string's length, which keeps it apart from the -1 of no match.
int index_of(const std::string& s, const char* p) { return p ? static_cast<int>(p - s.c_str()) : -1; }

TEST(Searches, FindFirstAndLastOverTheTable) {
    for (size_t r = 0; r < sizeof k_search_rows / sizeof k_search_rows[0]; r++) {
        const search_row& row = k_search_rows[r];
        // Without a fresh state a row would inherit the page set by the row before it.
        reset_runtime(code_page_script());
        set_multibyte_code_page(row.code_page);
        int first = index_of(row.text, find_first_char(row.text.c_str(), row.ch));
        int last = index_of(row.text, find_last_char(row.text.c_str(), row.ch));
        // std::hex comes last so that the row and the code page still print in decimal.
        EXPECT_EQ(first, row.first) << "row " << r << ": cp " << row.code_page << " in '"
                                    << bytes_to_hex(row.text) << "' for 0x" << std::hex << row.ch;
        EXPECT_EQ(last, row.last) << "row " << r << ": cp " << row.code_page << " in '"
                                  << bytes_to_hex(row.text) << "' for 0x" << std::hex << row.ch;
        EXPECT_EQ(g_fake.lock_depth[OS_LOCK_MULTIBYTE], 0) << "row " << r << ": lock left held";
    }
}

TEST(Searches, MultibyteSearchesHoldTheLockSingleByteOnesDoNot) {
    // No code page is set after this, so the first two searches run in the single-byte state.
    reset_runtime(code_page_script());
    find_first_char("a\\b", '\\');
    find_last_char("a\\b", '\\');
    EXPECT_EQ(g_fake.max_lock_depth[OS_LOCK_MULTIBYTE], 0);
    set_multibyte_code_page(932);
    // Setting the page takes the lock too and has already raised the maximum to 1. It is cleared
    // here, and again before the second search, so that each reading belongs to one search alone.
    g_fake.max_lock_depth[OS_LOCK_MULTIBYTE] = 0;
    find_first_char("a\\b", '\\');
    EXPECT_EQ(g_fake.max_lock_depth[OS_LOCK_MULTIBYTE], 1);
    g_fake.max_lock_depth[OS_LOCK_MULTIBYTE] = 0;
    find_last_char("a\\b", '\\');
    EXPECT_EQ(g_fake.max_lock_depth[OS_LOCK_MULTIBYTE], 1);
}

}  // namespace
