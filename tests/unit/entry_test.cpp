// The command tail and its cut into program name and argument text.
#include "launcher/entry.h"

#include "support.h"

namespace {

// Follows the command line through its two cuts. take_command_tail skips the launcher's own name
// and the blanks after it; launcher_main then splits such a tail into program name and argument
// text, looks the name up and starts it. The split tests read the result from the process the fake
// runtime recorded, or check that none was started and nothing stayed allocated. Code page and
// script have to be in place before the launcher code is called, since both cuts depend on where
// characters begin.
struct tail_row {
    // Decides whether a byte such as 0x81 takes the next byte with it, and so whether a quote
    // after it can close the name.
    uint32_t code_page;
    std::string command_line;
    std::string tail;
};

// Bytes from 0x01 to 0x20 count as blanks after the name, 0xA0 does not. Only a quote in first
// place opens a quoted name, and an unclosed one swallows the rest of the line. In the 932 row
// 0x81 and the quote form one character, so the later quote closes; under 1252 the first one does,
// leaving x" notepad. A lone 0x81 at the end must not carry the scan past the terminator.
const tail_row k_tail_rows[] = {
    // unquoted own name
    {1252, "launch.exe notepad readme.txt",         "notepad readme.txt"},
    {1252, "launch.exe",                            ""},
    {1252, "launch.exe   \t ",                      ""},
    {1252, "launch.exe\t\r\nnotepad",               "notepad"},
    {1252, " notepad x",                            "notepad x"},
    {1252, "la\"unch.exe notepad",                  "notepad"},
    {1252, "launch.exe \xA0x",                      "\xA0x"},
    {1252, "launch.exe \x01\x1F\x20x",              "x"},
    {1252, "",                                      ""},
    // quoted own name
    {1252, "\"E:\\My Tools\\launch.exe\" notepad",  "notepad"},
    {1252, "\"E:\\Tools\\launch.exe\"notepad x",    "notepad x"},
    {1252, "\"E:\\My Tools\\launch.exe notepad",    ""},
    {1252, "\"\" notepad",                          "notepad"},
    {1252, "\"\"",                                  ""},
    // double-byte code pages: only a quote at a character start closes
    {932,  "\"E:\\\x81\"x\" notepad",               "notepad"},
    {1252, "\"E:\\\x81\"x\" notepad",               "x\" notepad"},
    {932,  "\"ab\x81",                              ""},
    {932,  "launch\x81 x",                          "x"},  // unquoted: plain byte scan
};

TEST(CommandTail, SkipsOwnNameAndBlanks) {
    for (size_t r = 0; r < sizeof k_tail_rows / sizeof k_tail_rows[0]; r++) {
        const tail_row& row = k_tail_rows[r];
        reset_runtime();
        set_multibyte_code_page(row.code_page);
        const char* tail = take_command_tail(row.command_line.c_str());
        // The tail is a pointer into the command line itself, not a copy, so it can be checked
        // against both ends. The upper bound includes the terminator, where an empty tail points.
        ASSERT_GE(tail, row.command_line.c_str());
        ASSERT_LE(tail, row.command_line.c_str() + row.command_line.size());
        EXPECT_EQ(std::string(tail), row.tail)
            << "row " << r << ": cp " << row.code_page << " line '" << bytes_to_hex(row.command_line)
            << "' got '" << bytes_to_hex(tail) << "'";
    }
}

struct split_row {
    std::string tail;
    std::string application;   // the file handed to CreateProcessA
    std::string command_line;  // the child's command line
};

// The longest name that fits a 256-byte buffer with its NUL. It must stay above k_split_rows,
// which uses it while being initialized in file order.
const std::string LONG_NAME(255, 'n');

// One space after the name is dropped and the join puts one back, so "a  b" comes out unchanged,
// while "notepad " with no text loses its space. After a closing quote the text may start at once,
// so "a b"x gains a space. A tab does not cut. Since every file exists in the fake, a bare name
// resolves to the first candidate, .\name.com.
const split_row k_split_rows[] = {
    {"notepad readme.txt",                ".\\notepad.com",      "notepad readme.txt"},
    {"a  b",                              ".\\a.com",            "a  b"},
    {"a b  x ",                           ".\\a.com",            "a b  x "},
    {"notepad",                           ".\\notepad.com",      "notepad"},
    {"notepad ",                          ".\\notepad.com",      "notepad"},
    {"a\tb x",                            ".\\a\tb.com",         "a\tb x"},
    // a quoted name: looked up without its quotes, typed with them
    {"\"E:\\Program Files\\x.exe\" -v x", "E:\\Program Files\\x.exe", "\"E:\\Program Files\\x.exe\" -v x"},
    {"\"my tool\" a",                   ".\\my tool.com",      "\"my tool\" a"},
    {"\"a b\"x",                        ".\\a b.com",          "\"a b\" x"},
    {"\"a b\"  x ",                     ".\\a b.com",          "\"a b\"  x "},
    {"\"a b\" ",                        ".\\a b.com",          "\"a b\""},
    {"\"a b\"",                         ".\\a b.com",          "\"a b\""},
    {"\"unclosed name x",               ".\\unclosed name x.com", "\"unclosed name x"},
    {"\"q\"\"r\" s",                    ".\\q.com",            "\"q\" \"r\" s"},
    {"x\"y z\" w",                      ".\\x\"y.com",          "x\"y z\" w"},  // a quote later is a byte
    {"x \"y z\"",                         ".\\x.com",            "x \"y z\""},
    {LONG_NAME,                           ".\\" + LONG_NAME + ".com", LONG_NAME},
    {LONG_NAME.substr(0, 254) + " ",      ".\\" + LONG_NAME.substr(0, 254) + ".com", LONG_NAME.substr(0, 254)},
    // Just past the 256-byte buffers: the whole tail still goes through.
    {std::string(256, 'n'),               ".\\" + std::string(256, 'n') + ".com", std::string(256, 'n')},
    {"t " + std::string(254, 'a'),        ".\\t.com",            "t " + std::string(254, 'a')},
    {"t " + std::string(255, 'a'),        ".\\t.com",            "t " + std::string(255, 'a')},
    {std::string(257, 'n'),               ".\\" + std::string(257, 'n') + ".com", std::string(257, 'n')},
    {"t " + std::string(997, 'a'),        ".\\t.com",            "t " + std::string(997, 'a')},
    {std::string(300, 'p') + " a b",      ".\\" + std::string(300, 'p') + ".com", std::string(300, 'p') + " a b"},
};

TEST(Split, CutsAtFirstSpaceAndStartsTheName) {
    for (size_t r = 0; r < sizeof k_split_rows / sizeof k_split_rows[0]; r++) {
        const split_row& row = k_split_rows[r];
        fake_script script;
        script.all_files_exist = true;
        reset_runtime(script);
        ASSERT_EQ(init_handle_table(), 0);
        int64_t status = run_until_exit([&] { launcher_main(row.tail.c_str(), EK_NONE); });
        EXPECT_EQ(status, 0) << "row " << r;
        ASSERT_EQ(g_fake.processes.size(), 1u) << "row " << r << " tail '" << row.tail << "'";
        EXPECT_EQ(g_fake.processes[0].application, row.application) << "row " << r;
        EXPECT_EQ(g_fake.processes[0].command_line, row.command_line)
            << "row " << r << " tail '" << bytes_to_hex(row.tail) << "' got '"
            << bytes_to_hex(g_fake.processes[0].command_line) << "'";
    }
}

TEST(Split, NothingStartedReturnsZeroAndReleasesEverything) {
    for (std::string tail : {std::string("missing.exe a b"), std::string(400, 'm') + " a"}) {
        fake_script s;
        s.all_files_exist = true;
        s.create_succeeds = false;
        s.create_error = 2;
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        size_t before = g_fake.live_blocks.size();
        EXPECT_EQ(launcher_main(tail.c_str(), EK_NONE), 0);
        EXPECT_EQ(error_kind(), EK_ENOENT);
        EXPECT_EQ(g_fake.live_blocks.size(), before) << tail.size() << "-byte tail leaked";
    }
}

TEST(Split, QuotedNameClosesOnlyAtACharacterStart) {
    // In code page 932, 0x81 0x22 is one character: its 0x22 does not close.
    fake_script script;
    script.all_files_exist = true;
    reset_runtime(script);
    set_multibyte_code_page(932);
    ASSERT_EQ(init_handle_table(), 0);
    std::string tail = "\"D:\\\x81\"x.exe\" a";
    EXPECT_EQ(run_until_exit([&] { launcher_main(tail.c_str(), EK_NONE); }), 0);
    ASSERT_EQ(g_fake.processes.size(), 1u);
    EXPECT_EQ(bytes_to_hex(g_fake.processes[0].application), bytes_to_hex("D:\\\x81\"x.exe"));
    EXPECT_EQ(bytes_to_hex(g_fake.processes[0].command_line), bytes_to_hex(tail));
}

TEST(Split, EmptyQuotedNameStartsNothing) {
    for (std::string tail : {"\"\"", "\"\" x", "\""}) {
        fake_script script;
        script.all_files_exist = true;
        reset_runtime(script);
        ASSERT_EQ(init_handle_table(), 0);
        EXPECT_EQ(launcher_main(tail.c_str(), EK_NONE), 0) << tail;
        EXPECT_TRUE(g_fake.processes.empty()) << tail;
        EXPECT_EQ(error_kind(), EK_ENOENT) << tail;
    }
}

TEST(Split, LongTailBufferFailureStartsNothing) {
    // A tail over 255 bytes needs a block of its own; failing, it starts nothing.
    reset_runtime();
    ASSERT_EQ(init_handle_table(), 0);
    std::string tail = std::string(256, 'x') + " y";
    g_fake.script.fail_allocation_size = 3 * (tail.size() + 1);  // name as typed, name, text
    size_t before = g_fake.live_blocks.size();
    EXPECT_EQ(launcher_main(tail.c_str(), EK_NONE), 0);
    EXPECT_TRUE(g_fake.processes.empty());
    EXPECT_EQ(error_kind(), EK_ENOMEM);
    EXPECT_EQ(g_fake.live_blocks.size(), before);
}

}  // namespace
