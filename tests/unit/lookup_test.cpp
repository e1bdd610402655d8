// The program lookup: which names are probed, in which order, and which
// file is started.
#include "launcher/entry.h"
#include "launcher/exe.h"
#include "launcher/lookup.h"
#include "launcher/messages.h"
#include "launcher/os_error.h"

#include "support.h"

namespace {

// Stands for an environment with no PATH at all, which is not the same as the empty string, a PATH
// that is set to nothing. It is compared by content, so no row may use this text as a real value.
const char* const NO_PATH = "\x01(no PATH)";

// What the fake system answers for one exact name. A name that a row does not list counts as not
// found.
struct file_entry {
    std::string name;
    uint32_t attributes;  // OS_INVALID_FILE_ATTRIBUTES: fails with `error`
    os_error error;
};

const uint32_t FAILS = OS_INVALID_FILE_ATTRIBUTES;
// 0x10 is the directory attribute. The lookup does not tell the two apart: a directory of the
// right name ends the probing and is handed to CreateProcessA, as the "directory counts as
// existing" row shows.
const uint32_t FILE_ = 0x20, DIR_ = 0x10;

struct lookup_row {
    const char* what;
    std::string tail;
    std::string path;  // PATH's value, or NO_PATH
    std::vector<file_entry> files;
    std::vector<std::string> probes;  // every GetFileAttributesA name, in order
    std::vector<std::string> starts;  // every CreateProcessA application, in order
    uint32_t code_page = CP_WINDOWS_1252;
    // Applies to each start the row makes, not only to the first.
    os_error create_error = 0;        // 0: creation succeeds
};

// Names of the four completions of `base`.
std::vector<std::string> four(const std::string& base) {
    // This is also the order in which the extensions must be tried, so a row that expects a hit at
    // .exe lists .com before it.
    return {base + ".com", base + ".exe", base + ".bat", base + ".cmd"};
}

std::vector<std::string> cat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    // Order and duplicates are kept: a PATH element "." makes the same four names appear twice,
    // and the rows expect both sets.
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// What one lookup left behind. `status` is the exit code when the run ended the process, and -2
// when the launcher came back without having started anything.
struct lookup_run {
    std::vector<std::string> probes, starts;
    int64_t status;
    bool leaked;
    int kind;
};

fake_script lookup_script(const std::string& path, const std::vector<std::string>& extra_env = {}) {
    fake_script s;
    // Another variable comes ahead of PATH, so the search for PATH has to get past an entry that
    // does not match.
    std::vector<std::string> env = {"SystemRoot=C:\\WINDOWS"};
    if (path != NO_PATH) env.push_back("PATH=" + path);
    // Extra variables go after PATH; tests that need to choose the spelling or the order
    // themselves pass NO_PATH and give the whole list here.
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    s.environment = env_block(env);
    return s;
}

// Start-up as far as the entry: the blocks then live, the record cleared.
size_t start_up_to_entry(const fake_script& s, uint32_t code_page = 1252) {
    reset_runtime(s);
    // The code page is set once the runtime is reset and before anything is looked up, because it
    // decides which bytes are separators and how lengths are counted.
    set_multibyte_code_page(code_page);
    EXPECT_EQ(init_handle_table(), 0);
    // The list is built from the copied environment, so the copy has to come first.
    EXPECT_EQ(copy_process_environment(), 0);
    EXPECT_EQ(build_environment_list(), 0);
    // Clearing the record here makes the first call in it the lookup's own, which
    // WorkedExampleCallSequence relies on when it compares the complete record.
    g_fake.calls.clear();
    // The environment and the handle table stay allocated, so leaks are judged against this number
    // and not against zero.
    return g_fake.live_blocks.size();
}

// The names GetFileAttributesA was asked for, in order.
std::vector<std::string> probed_names() {
    // The fake records a call as its name with the arguments in brackets. The prefix with its
    // bracket is 19 characters, and one more is the closing bracket: for ".\tool.com" the record
    // is 30 long, and the 30 - 20 = 10 characters from position 19 are the name.
    std::vector<std::string> probes;
    for (const std::string& c : g_fake.calls)
        if (c.rfind("GetFileAttributesA(", 0) == 0) probes.push_back(c.substr(19, c.size() - 20));
    return probes;
}

// Start-up as far as the entry, then the entry itself.
lookup_run run_lookup(fake_script s, const std::string& tail, uint32_t code_page = 1252) {
    size_t baseline = start_up_to_entry(s, code_page);
    lookup_run run;
    run.status = run_until_exit([&] { launcher_main(tail.c_str(), EK_NONE); });
    run.probes = probed_names();
    for (const fake_process& p : g_fake.processes) run.starts.push_back(p.runs);
    // A lookup that returns has released its scratch blocks. (A start that
    // succeeds ends the process holding them, as the immediate end does.)
    run.leaked = run.status == -2 && g_fake.live_blocks.size() != baseline;
    run.kind = error_kind();
    return run;
}

std::string show(const std::vector<std::string>& v) {
    std::string s;
    // Names are shown as hex because several rows contain bytes that are not printable, or that
    // mean different characters under different code pages.
    for (const std::string& x : v) s += "\n    " + bytes_to_hex(x);
    return s.empty() ? " (none)" : s;
}

// Runs each row on a freshly reset runtime, so no row sees the files, calls or blocks of the one
// before. The probes are compared as a full ordered list: one probe too many, or two swapped,
// fails the row even if the right program is started.
void check_rows(const std::vector<lookup_row>& rows) {
    for (size_t r = 0; r < rows.size(); r++) {
        const lookup_row& row = rows[r];
        fake_script s = lookup_script(row.path);
        for (const file_entry& f : row.files) s.files[f.name] = fake_file{f.attributes, f.error};
        // An error of 0 means that creation works, so a row needs only the one field to describe
        // both cases.
        s.create_succeeds = row.create_error == 0;
        s.create_error = row.create_error;
        lookup_run run = run_lookup(s, row.tail, row.code_page);
        std::string where = "row " + std::to_string(r) + " (" + row.what + ") tail '" + bytes_to_hex(row.tail) +
                            "' PATH '" + bytes_to_hex(row.path) + "'";
        EXPECT_EQ(run.probes, row.probes) << where << "\n  expected:" << show(row.probes) << "\n  got:" << show(run.probes);
        EXPECT_EQ(run.starts, row.starts) << where << "\n  expected:" << show(row.starts) << "\n  got:" << show(run.starts);
        // The condition is read as (no starts, or a creation error) ? -2 : 0. A creation error
        // gives -2 although `starts` is not empty, since the attempts are recorded whether or not
        // they succeed.
        EXPECT_EQ(run.status, row.starts.empty() || row.create_error ? -2 : 0) << where;
        EXPECT_FALSE(run.leaked) << where;
    }
}

// 3 bytes of "C:\" and 245 letters. Adding "\" and a 10-byte name makes 259, the longest name the
// walk accepts.
const std::string D248 = "C:\\" + std::string(245, 'd');  // a 248-byte element

TEST(Lookup, CurrentDirectoryAndExtensions) {
    check_rows({
        {"worked example", "notepad readme.txt", "E:\\TOOLS;;D:\\BIN\\", {{"D:\\BIN\\notepad.exe", FILE_, 0}},
         cat({four(".\\notepad"), four("E:\\TOOLS\\notepad"), {"D:\\BIN\\notepad.com", "D:\\BIN\\notepad.exe"}}),
         {"D:\\BIN\\notepad.exe"}},
        {".com before .exe", "tool x", "C:\\P", {{".\\tool.com", FILE_, 0}, {".\\tool.exe", FILE_, 0}},
         {".\\tool.com"}, {".\\tool.com"}},
        {"a file without extension is never tried", "tool", "C:\\P", {{".\\tool", FILE_, 0}, {"C:\\P\\tool", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\P\\tool")}), {}},
        {"dotted name gets no extension", "tool.exe", "C:\\A;C:\\B", {{"C:\\B\\tool.exe", FILE_, 0}},
         {".\\tool.exe", "C:\\A\\tool.exe", "C:\\B\\tool.exe"}, {"C:\\B\\tool.exe"}},
        {"dot before the last separator", "my.dir\\tool", "C:\\P", {}, four("my.dir\\tool"), {}},
        {"sub directory, found", "sub\\tool a", "C:\\P", {{"sub\\tool.bat", FILE_, 0}},
         {"sub\\tool.com", "sub\\tool.exe", "sub\\tool.bat"}, {"sub\\tool.bat"}},
        {"slash is a separator", "/x/tool", "C:\\P", {}, four("/x/tool"), {}},
        {"drive and colon anchor", "E:tool", "C:\\P", {}, four("E:tool"), {}},
        {"colon not second byte: walk follows", "ab:x", "C:\\P", {}, cat({four("ab:x"), four("C:\\P\\ab:x")}), {}},
        {"leading dot counts", ".cfg", "C:\\P", {}, {".\\.cfg", "C:\\P\\.cfg"}, {}},
        {"trailing dot counts", "tool.", "C:\\P", {}, {".\\tool.", "C:\\P\\tool."}, {}},
        {"directory counts as existing", "tool", "C:\\P", {{".\\tool.com", DIR_, 0}, {"C:\\P\\tool.com", FILE_, 0}},
         {".\\tool.com"}, {".\\tool.com"}, CP_WINDOWS_1252, ERROR_ACCESS_DENIED},
        {"start failing with ENOENT lets the walk go on", "tool", "C:\\P", {{".\\tool.com", FILE_, 0}, {"C:\\P\\tool.exe", FILE_, 0}},
         {".\\tool.com", "C:\\P\\tool.com", "C:\\P\\tool.exe"}, {".\\tool.com", "C:\\P\\tool.exe"}, CP_WINDOWS_1252, ERROR_FILE_NOT_FOUND},
        {"invalid image ends the lookup", "tool", "C:\\P", {{".\\tool.exe", FILE_, 0}, {"C:\\P\\tool.exe", FILE_, 0}},
         {".\\tool.com", ".\\tool.exe"}, {".\\tool.exe"}, CP_WINDOWS_1252, ERROR_BAD_EXE_FORMAT},
        {"mixed kinds: the last one (ENOENT) decides", "tool", "C:\\P", {{".\\tool.com", FAILS, ERROR_ACCESS_DENIED}},
         cat({four(".\\tool"), four("C:\\P\\tool")}), {}},
        {"mixed kinds: the last one (EACCES) decides", "tool", "C:\\P", {{".\\tool.cmd", FAILS, ERROR_ACCESS_DENIED}},
         four(".\\tool"), {}},
        {"empty name probes nothing", "", "C:\\P", {{".\\.com", FILE_, 0}, {"\\.com", FILE_, 0}}, {}, {}},
        {"empty name with argument text", " x", "C:\\P", {{".\\.com", FILE_, 0}}, {}, {}},
    });
}

TEST(Lookup, PathWalk) {
    check_rows({
        {"PATH absent", "tool", NO_PATH, {}, four(".\\tool"), {}},
        // An empty element names no folder, not the root of the current
        // drive: it is passed over, whatever the root holds.
        {"PATH empty", "tool", "", {{"\\tool.exe", FILE_, 0}}, four(".\\tool"), {}},
        {"leading ;", "tool", ";C:\\A", {{"\\tool.exe", FILE_, 0}}, cat({four(".\\tool"), four("C:\\A\\tool")}), {}},
        {"trailing ;", "tool", "C:\\A;", {{"\\tool.exe", FILE_, 0}}, cat({four(".\\tool"), four("C:\\A\\tool")}), {}},
        {"lone quote at the end", "tool", "C:\\A;\"", {{"\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\A\\tool")}), {}},
        {"two ; in a row", "tool", "C:\\A;;C:\\B", {{"\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\A\\tool"), four("C:\\B\\tool")}), {}},
        {"two ; in a row, a folder of the name in the root: the later entry's program", "tool", "C:\\W;;C:\\T",
         {{"\\tool.com", DIR_, 0}, {"C:\\T\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\W\\tool"), {"C:\\T\\tool.com", "C:\\T\\tool.exe"}}), {"C:\\T\\tool.exe"}},
        {"trailing \\ and /", "tool", "E:\\A\\;E:/A/", {}, cat({four(".\\tool"), four("E:\\A\\tool"), four("E:/A/tool")}), {}},
        // One byte is an element, not an empty one: "." keeps the current
        // folder under NoDefaultCurrentDirectoryInExePath.
        {"one-byte element .", "tool", ".;C:\\B", {}, cat({four(".\\tool"), four(".\\tool"), four("C:\\B\\tool")}), {}},
        {"one-byte element T", "tool", "T;C:\\B", {{"T\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), {"T\\tool.com", "T\\tool.exe"}}), {"T\\tool.exe"}},
        {"earlier directory wins", "tool", "C:\\A;C:\\B", {{"C:\\A\\tool.bat", FILE_, 0}, {"C:\\B\\tool.com", FILE_, 0}},
         cat({four(".\\tool"), {"C:\\A\\tool.com", "C:\\A\\tool.exe", "C:\\A\\tool.bat"}}), {"C:\\A\\tool.bat"}},
        {"failure other than ENOENT ends the walk", "tool", "E:\\A;C:\\B", {{"E:\\A\\tool.cmd", FAILS, ERROR_ACCESS_DENIED}, {"C:\\B\\tool.com", FILE_, 0}},
         cat({four(".\\tool"), four("E:\\A\\tool")}), {}},
        {"single leading \\ is no network path", "tool", "\\A;C:\\B", {{"\\A\\tool.cmd", FAILS, ERROR_ACCESS_DENIED}},
         cat({four(".\\tool"), four("\\A\\tool")}), {}},
        {"bad name (error 123) ends the walk", "tool", "C:\\*;C:\\B", {{"C:\\*\\tool.cmd", FAILS, ERROR_INVALID_NAME}, {"C:\\B\\tool.com", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\*\\tool")}), {}},
        {"248-byte element + 10-byte name: 259, tried", "abcdefghij", D248 + ";C:\\B", {},
         cat({four(".\\abcdefghij"), four(D248 + "\\abcdefghij"), four("C:\\B\\abcdefghij")}), {}},
        {"249-byte element + 10-byte name: 260, walk ends", "abcdefghij", D248 + "e;C:\\B", {},
         four(".\\abcdefghij"), {}},
        {"258-byte element ending in \\ + 1-byte name: tried", "t", D248 + std::string(9, 'e') + "\\;C:\\B", {},
         cat({four(".\\t"), four(D248 + std::string(9, 'e') + "\\t"), four("C:\\B\\t")}), {}},
        {"258-byte element + \\ + 1-byte name: 260, walk ends", "t", D248 + std::string(10, 'e') + ";C:\\B", {},
         four(".\\t"), {}},
        {"element over 258 bytes ends the walk", "t", "C:\\" + std::string(297, 'e') + ";C:\\B", {}, four(".\\t"), {}},
        // Quoted parts, as cmd.exe reads PATH: the quotes are no part of the
        // name, a ';' inside them does not end the element, an open quote
        // runs to the end, and the limits count the name without them.
        {"quoted element holding the program", "tool", "\"C:\\Program Files\\T\";C:\\B",
         {{"C:\\Program Files\\T\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), {"C:\\Program Files\\T\\tool.com", "C:\\Program Files\\T\\tool.exe"}}),
         {"C:\\Program Files\\T\\tool.exe"}},
        {"quoted element with ; inside", "tool", "\"C:\\a;b\";C:\\B", {},
         cat({four(".\\tool"), four("C:\\a;b\\tool"), four("C:\\B\\tool")}), {}},
        {"quotes around part of an element", "tool", "C:\\a\";\"b;C:\\B", {},
         cat({four(".\\tool"), four("C:\\a;b\\tool"), four("C:\\B\\tool")}), {}},
        {"open quote runs to the end", "tool", "\"C:\\a;C:\\B", {{"C:\\B\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\a;C:\\B\\tool")}), {}},
        {"empty pair is an empty element", "tool", "\"\";C:\\B", {{"\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four("C:\\B\\tool")}), {}},
        {"quotes do not count: 248-byte element quoted + 10-byte name, tried", "abcdefghij", "\"" + D248 + "\";C:\\B", {},
         cat({four(".\\abcdefghij"), four(D248 + "\\abcdefghij"), four("C:\\B\\abcdefghij")}), {}},
        {"quotes do not count: 258-byte element quoted, searched on", "t", "\"" + D248 + std::string(9, 'e') + "\\\";C:\\B", {},
         cat({four(".\\t"), four(D248 + std::string(9, 'e') + "\\t"), four("C:\\B\\t")}), {}},
        // A folder that is not there holds none of the other extensions.
        {"missing folder (error 3): its other extensions are not probed", "tool", "C:\\A;C:\\B",
         {{"C:\\A\\tool.com", FAILS, ERROR_PATH_NOT_FOUND}, {"C:\\B\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), {"C:\\A\\tool.com", "C:\\B\\tool.com", "C:\\B\\tool.exe"}}), {"C:\\B\\tool.exe"}},
        {"missing folder in the name: one probe", "sub\\tool", "C:\\P", {{"sub\\tool.com", FAILS, ERROR_PATH_NOT_FOUND}},
         {"sub\\tool.com"}, {}},
    });
}

// Under the UTF-8 code page the walk's limits count UTF-16 units, as the
// system counts its paths: "\xC3\xBC" (u-umlaut) is one unit in two bytes,
// "\xF0\x9F\x98\x80" (an emoji) two units in four bytes.
const std::string UE = "\xC3\xBC", EMOJI = "\xF0\x9F\x98\x80", HAN = "\xE4\xB8\xAD";

TEST(Lookup, PathLimitsCountUnitsUnderUtf8) {
    const std::string U248 = "C:\\" + repeat(UE, 245);             // 248 units, 493 bytes
    const std::string U258 = "C:\\" + repeat(UE, 254) + "\\";      // 258 units
    const std::string E248 = "C:\\" + repeat(EMOJI, 122) + "x";    // 248 units, 492 bytes
    const std::string U142 = "C:\\" + repeat(UE, 142);             // 145 units, 287 bytes
    const std::string H183 = "C:\\" + repeat(HAN, 183);            // 186 units, 552 bytes
    // Continuation bytes alone count no unit: only the byte bound stops them.
    const std::string X771 = "C:\\" + std::string(771, '\x80');     // 3 units, 774 bytes
    const std::string X800 = "C:\\" + std::string(800, '\x80');     // 3 units, 803 bytes
    std::vector<lookup_row> rows = {
        {"248-unit element + 10-byte name: 259, tried", "abcdefghij", U248 + ";C:\\B", {},
         cat({four(".\\abcdefghij"), four(U248 + "\\abcdefghij"), four("C:\\B\\abcdefghij")}), {}},
        {"249-unit element + 10-byte name: 260, walk ends", "abcdefghij", U248 + UE + ";C:\\B", {},
         four(".\\abcdefghij"), {}},
        {"emoji count two: 248 units, tried", "abcdefghij", E248 + ";C:\\B", {},
         cat({four(".\\abcdefghij"), four(E248 + "\\abcdefghij"), four("C:\\B\\abcdefghij")}), {}},
        {"emoji count two: 250 units, walk ends", "abcdefghij", E248 + EMOJI + ";C:\\B", {},
         four(".\\abcdefghij"), {}},
        {"258-unit element ending in \\ + 1-byte name: tried", "t", U258 + ";C:\\B", {},
         cat({four(".\\t"), four(U258 + "t"), four("C:\\B\\t")}), {}},
        {"259-unit element ends the walk", "t", U258 + "x;C:\\B", {}, four(".\\t"), {}},
        {"a name's units count too", repeat(UE, 10), U248 + ";C:\\B", {},
         cat({four(".\\" + repeat(UE, 10)), four(U248 + "\\" + repeat(UE, 10)), four("C:\\B\\" + repeat(UE, 10))}), {}},
        {"287-byte element of 145 units: searched on", "tool", U142 + ";C:\\B", {{"C:\\B\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four(U142 + "\\tool"), {"C:\\B\\tool.com", "C:\\B\\tool.exe"}}), {"C:\\B\\tool.exe"}},
        {"3-byte characters count one unit: 552-byte element of 186 units, searched on", "tool", H183 + ";C:\\B",
         {{"C:\\B\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four(H183 + "\\tool"), {"C:\\B\\tool.com", "C:\\B\\tool.exe"}}), {"C:\\B\\tool.exe"}},
        {"invalid UTF-8: 774 bytes + \\ + 4-byte name fill the walk buffer, tried", "tool", X771 + ";C:\\B",
         {{"C:\\B\\tool.exe", FILE_, 0}},
         cat({four(".\\tool"), four(X771 + "\\tool"), {"C:\\B\\tool.com", "C:\\B\\tool.exe"}}), {"C:\\B\\tool.exe"}},
        {"invalid UTF-8: a 5-byte name would overrun the walk buffer, walk ends", "tools", X771 + ";C:\\B",
         {{"C:\\B\\tools.exe", FILE_, 0}}, four(".\\tools"), {}},
        {"invalid UTF-8 past the byte bound ends the walk", "tool", X800 + ";C:\\B", {{"C:\\B\\tool.exe", FILE_, 0}},
         four(".\\tool"), {}},
    };
    for (lookup_row& row : rows) row.code_page = CP_UTF8;
    check_rows(rows);
    // The same bytes under a single-byte code page are bytes: the long
    // element ends the walk there.
    check_rows({{"287-byte element under 1252 ends the walk", "tool", U142 + ";C:\\B", {{"C:\\B\\tool.exe", FILE_, 0}},
                 four(".\\tool"), {}}});
}

TEST(Lookup, NetworkPathsDoNotEndTheWalk) {
    for (std::string share : {"\\\\nohost\\share", "//nohost/share", "\\/nohost", "/\\nohost"}) {
        fake_script s = lookup_script(share + ";C:\\B");
        for (const std::string& n : four(share + "\\tool")) s.files[n] = fake_file{FAILS, ERROR_BAD_NETPATH /* ENOENT */};
        s.files[share + "\\tool.cmd"] = fake_file{FAILS, ERROR_ACCESS_DENIED};  // EACCES at the share
        s.files["C:\\B\\tool.exe"] = fake_file{FILE_, 0};
        lookup_run run = run_lookup(s, "tool");
        EXPECT_EQ(run.starts, std::vector<std::string>{"C:\\B\\tool.exe"}) << share << show(run.probes);
    }
}

// The system short of memory or resources (errors 7, 8, 9, 14, 1450, 1816)
// on a probe or a start ends the lookup as ENOMEM, as the launcher's own
// allocations do: on a share too, and in the current folder, no later
// file is started in its place.
TEST(Lookup, SystemShortOfMemoryEndsTheLookup) {
    const std::string share = "\\\\srv\\s";
    for (os_error code : {7u, 8u, 9u, 14u, 1450u, 1816u}) {
        std::vector<file_entry> at_share;
        for (const std::string& n : four(share + "\\tool")) at_share.push_back({n, FAILS, code});
        at_share.push_back({"C:\\B\\tool.exe", FILE_, 0});
        std::string c = " (error " + std::to_string(code) + ")";
        check_rows({
            {("probe at a share" + c).c_str(), "tool", share + ";C:\\B", at_share,
             cat({four(".\\tool"), {share + "\\tool.com"}}), {}},
            {("probe at a share, the name typed with its extension" + c).c_str(), "tool.exe", share + ";C:\\B",
             {{share + "\\tool.exe", FAILS, code}, {"C:\\B\\tool.exe", FILE_, 0}},
             {".\\tool.exe", share + "\\tool.exe"}, {}},
            {("current folder's .com probe" + c).c_str(), "tool", "C:\\B",
             {{".\\tool.com", FAILS, code}, {".\\tool.exe", FILE_, 0}, {"C:\\B\\tool.exe", FILE_, 0}},
             {".\\tool.com"}, {}},
            {("start at a share" + c).c_str(), "tool", share + ";C:\\B",
             {{share + "\\tool.com", FILE_, 0}, {"C:\\B\\tool.com", FILE_, 0}},
             cat({four(".\\tool"), {share + "\\tool.com"}}), {share + "\\tool.com"}, CP_WINDOWS_1252, code},
        });
        fake_script s = lookup_script(share + ";C:\\B");
        for (const file_entry& f : at_share) s.files[f.name] = fake_file{f.attributes, f.error};
        EXPECT_EQ(run_lookup(s, "tool").kind, EK_ENOMEM) << code;
    }
}

TEST(Lookup, DoubleByteNames) {
    const std::string TRAIL = "\x95\x5C";  // 0x5C as the trail byte in 932
    check_rows({
        {"932: trail-byte 0x5C is no directory part", TRAIL + "x", "C:\\P", {{"C:\\P\\" + TRAIL + "x.exe", FILE_, 0}},
         cat({four(".\\" + TRAIL + "x"), {"C:\\P\\" + TRAIL + "x.com", "C:\\P\\" + TRAIL + "x.exe"}}),
         {"C:\\P\\" + TRAIL + "x.exe"}, CP_SHIFT_JIS},
        {"1252: the same bytes are a directory part", TRAIL + "x", "C:\\P", {{"C:\\P\\" + TRAIL + "x.exe", FILE_, 0}},
         four(TRAIL + "x"), {}, CP_WINDOWS_1252},
        {"932: element ending in a trail-byte 0x5C gets a \\", "tool", "C:\\" + TRAIL, {},
         cat({four(".\\tool"), four("C:\\" + TRAIL + "\\tool")}), {}, CP_SHIFT_JIS},
        {"1252: the same element already ends in \\", "tool", "C:\\" + TRAIL, {},
         cat({four(".\\tool"), four("C:\\" + TRAIL + "tool")}), {}, CP_WINDOWS_1252},
        // The last-occurrence search for "/" gives the terminator for a lone
        // lead byte: it is the later anchor, so no ".\" and no dot, in the
        // first attempt and in the walk alike.
        {"932: name ending in a lone lead byte", "ab\x81", "C:\\P", {},
         cat({four("ab\x81"), four("C:\\P\\ab\x81")}), {}, CP_SHIFT_JIS},
    });
}

TEST(Lookup, VariableNameIgnoresCase) {
    // The first entry that matches wins, whatever its case: "pAtH" ahead of "PATH" gives C:\A. The
    // whole name has to match, so neither the longer PATHEXT and PATHX nor the shorter PAT is
    // taken for it.
    struct {
        std::vector<std::string> env;
        std::vector<std::string> walked;  // the PATH directories probed
    } rows[] = {
        {{"Path=C:\\A"}, {"C:\\A"}},
        {{"path=C:\\A"}, {"C:\\A"}},
        {{"pAtH=C:\\A", "PATH=C:\\B"}, {"C:\\A"}},
        {{"PATHEXT=.COM", "PATH=C:\\B"}, {"C:\\B"}},
        {{"PATHEXT=C:\\X", "PAT=C:\\Y", "PATHX=C:\\Z"}, {}},
        {{"PATH="}, {}},  // an empty PATH names no folder
    };
    for (auto& row : rows) {
        // NO_PATH keeps lookup_script from adding a PATH of its own ahead of the row's variables.
        lookup_run run = run_lookup(lookup_script(NO_PATH, row.env), "tool");
        // The current folder comes first whatever the environment holds, so a row with nothing to
        // walk still expects these four probes.
        std::vector<std::string> expected = four(".\\tool");
        for (const std::string& d : row.walked) {
            std::vector<std::string> f = four(d + "\\tool");
            expected.insert(expected.end(), f.begin(), f.end());
        }
        EXPECT_EQ(run.probes, expected) << row.env[0] << show(run.probes);
    }
}

TEST(Lookup, VariableMatchHoldsTheEnvironmentLockAndUsesTheLocale) {
    fake_script s = lookup_script("C:\\A");
    s.ansi_code_page = 932;
    lookup_run run = run_lookup(s, "tool", CP_SHIFT_JIS);
    ASSERT_FALSE(g_fake.env_locked_at_compare.empty());
    for (int depth : g_fake.env_locked_at_compare) EXPECT_EQ(depth, 1);
    EXPECT_EQ(g_fake.lock_depth[OS_LOCK_ENVIRONMENT], 0);
    bool asked = false;
    for (const std::string& c : g_fake.calls)
        if (c == "CompareStringA(1041, PATH, PATH)") asked = true;
    EXPECT_TRUE(asked) << "CompareStringA in locale 1041 with the name's bytes";
}

TEST(Lookup, CompareFallsBackToTheWideForm) {
    fake_script s = lookup_script(NO_PATH, {"Path=C:\\A"});
    // With CompareStringA not available, the names are converted and compared as wide strings.
    // "Path" has to be found all the same, so the fallback must ignore case too.
    s.compare_a_unimplemented = true;
    lookup_run run = run_lookup(s, "tool");
    EXPECT_EQ(run.probes, cat({four(".\\tool"), four("C:\\A\\tool")}));
    bool wide = false;
    for (const std::string& c : g_fake.calls)
        if (c.rfind("CompareStringW(", 0) == 0) wide = true;
    EXPECT_TRUE(wide);
    // The fallback allocates buffers for the converted names, and those must be gone once the
    // lookup has returned.
    EXPECT_FALSE(run.leaked);
}

// The same under the UTF-8 code page, which takes no flag but
// MB_ERR_INVALID_CHARS (MB_PRECOMPOSED is refused there).
TEST(Lookup, CompareFallsBackToTheWideFormUnderUtf8) {
    fake_script s = lookup_script(NO_PATH, {"Path=C:\\A"});
    s.compare_a_unimplemented = true;
    s.ansi_code_page = CP_UTF8;
    lookup_run run = run_lookup(s, "tool", CP_UTF8);
    EXPECT_EQ(run.probes, cat({four(".\\tool"), four("C:\\A\\tool")}));
    EXPECT_FALSE(run.leaked);
}

TEST(Lookup, CompareThatCannotBeCarriedOutIsUnequal) {
    // Wide form needs two buffers; with the first failing nothing matches.
    fake_script s = lookup_script(NO_PATH, {"Path=C:\\A"});
    // The search is called directly here, without a lookup around it, so only the environment is
    // set up and not the handle table.
    s.compare_a_unimplemented = true;
    reset_runtime(s);
    ASSERT_EQ(copy_process_environment(), 0);
    ASSERT_EQ(build_environment_list(), 0);
    // Copying the environment and building the list have allocated already; from zero, allocation
    // 1 is the first buffer of the wide comparison.
    g_fake.allocations = 0;
    g_fake.script.fail_allocation = 1;
    EXPECT_EQ(get_env_value("PATH"), nullptr);
    g_fake.script.fail_allocation = 0;
    // The same search succeeds once memory is back. So the null above came from the failed
    // comparison and not from an environment without the variable, and the failure left the list
    // usable.
    EXPECT_STREQ(get_env_value("PATH"), "C:\\A");
    release_environment();
}

TEST(Lookup, OptOutOfCurrentDirectory) {
    // `need` is the system's answer to whether the current folder should be searched. A no removes
    // only the ".\" attempt. The question is put just for names that would get ".\": a name with a
    // separator or colon is probed as given in either case, "ab:x" included, and its rows expect
    // no question at all.
    struct {
        const char* tail;
        bool need;
        std::vector<std::string> probes;
        bool asked;
    } rows[] = {
        {"tool", true, cat({four(".\\tool"), four("C:\\P\\tool")}), true},
        {"tool", false, four("C:\\P\\tool"), true},
        {"tool.exe", false, {"C:\\P\\tool.exe"}, true},
        {"sub\\tool", false, four("sub\\tool"), false},
        {"E:tool", false, four("E:tool"), false},
        {"ab:x", false, cat({four("ab:x"), four("C:\\P\\ab:x")}), false},
    };
    for (auto& row : rows) {
        fake_script s = lookup_script("C:\\P");
        s.need_current_directory = row.need;
        lookup_run run = run_lookup(s, row.tail);
        EXPECT_EQ(run.probes, row.probes) << row.tail << " need=" << row.need << show(run.probes);
        bool asked = false;
        for (const std::string& c : g_fake.calls)
            if (c.rfind("NeedCurrentDirectoryForExePathA(", 0) == 0) asked = true;
        EXPECT_EQ(asked, row.asked) << row.tail;
    }
}

TEST(Lookup, WorkedExampleCallSequence) {
    fake_script s = lookup_script("E:\\TOOLS;;D:\\BIN\\");
    s.files["D:\\BIN\\notepad.exe"] = fake_file{FILE_, 0};
    lookup_run run = run_lookup(s, "notepad readme.txt");
    std::vector<std::string> expected = {"NeedCurrentDirectoryForExePathA(notepad)"};
    for (const std::string& p : run.probes) expected.push_back("GetFileAttributesA(" + p + ")");
    expected.insert(expected.begin() + 5, "CompareStringA(0, PATH, PATH)");
    for (const char* h : {"0x10", "0x14", "0x18"}) {
        expected.push_back(std::string("GetConsoleMode(") + h + ")");
        expected.push_back(std::string("GetHandleInformation(") + h + ")");
    }
    expected.push_back("GetFullPathNameA(D:\\BIN\\notepad.exe)");
    expected.push_back("GetBinaryTypeA(D:\\BIN\\notepad.exe)");
    // (The product's own creation flags: this runs against each product.)
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(g_child_creation_flags));
    expected.push_back(std::string("CreateProcessA(D:\\BIN\\notepad.exe, notepad readme.txt, ") + flags + ")");
    expected.push_back("ExitProcess(0)");
    EXPECT_EQ(g_fake.calls, expected);
    EXPECT_EQ(run.probes.size(), 10u);
}

// Each scratch allocation of the lookup failing, with the program in both
// PATH directories: nothing leaks, the kind is ENOMEM, and the lookup ends
// there. Nothing later on PATH is started: a directory passed over in
// silence would start a program that the rules do not name.
TEST(Lookup, AllocationFailures) {
    // A share first: a failure there lets the walk go on, but not this one.
    const std::string share = "\\\\h\\s";
    struct {
        const char* what;
        std::string first;  // the first PATH element, before C:\BB
        // The numbers follow the order of the lookup's allocations: 1 the ".\tool" name, 2 its
        // extension candidate, 3 the walk buffer, 4 the candidate for the first PATH element, 5
        // the command block, 6 the handle block. An added or removed allocation shifts these
        // numbers, and the rows have to follow.
        int failing;        // allocation number, counted from the lookup's start
        std::vector<std::string> probes;
    } rows[] = {
        {"work name .\\tool", "C:\\A", 1, {}},
        {"extension candidate, first attempt", "C:\\A", 2, {}},
        {"walk buffer", "C:\\A", 3, four(".\\tool")},
        {"extension candidate for C:\\A\\tool", "C:\\A", 4, four(".\\tool")},
        {"extension candidate at a share", share, 4, four(".\\tool")},
        {"command block at a share", share, 5, cat({four(".\\tool"), {share + "\\tool.com", share + "\\tool.exe"}})},
        {"handle block at a share", share, 6, cat({four(".\\tool"), {share + "\\tool.com", share + "\\tool.exe"}})},
    };
    for (auto& row : rows) {
        fake_script s = lookup_script(row.first + ";C:\\BB");
        // The program exists in both directories. Starting the second copy after a failure at the
        // first is just what must not happen, and with no copy there it would go unseen.
        s.files[row.first + "\\tool.exe"] = fake_file{FILE_, 0};
        s.files["C:\\BB\\tool.exe"] = fake_file{FILE_, 0};
        size_t baseline = start_up_to_entry(s);
        // The count starts over after start-up, so `failing` means the lookup's own allocations.
        g_fake.allocations = 0;
        g_fake.script.fail_allocation = row.failing;
        // A different kind is set beforehand, so that ENOMEM afterwards can only have come from
        // this call.
        set_error_kind(EK_ENOENT);
        // The argument list ends with a null pointer; its first entry is the program's own name
        // and the second the argument text, empty here.
        const char* args[] = {"tool", "", nullptr};
        EXPECT_EQ(start_program_list("tool", args), -1) << row.what;
        std::vector<std::string> probes = probed_names();
        EXPECT_EQ(probes, row.probes) << row.what << show(probes);
        // The message is evaluated only when the check fails, so processes[0] is read only when
        // there is one.
        EXPECT_TRUE(g_fake.processes.empty()) << row.what << ": started " << g_fake.processes[0].application;
        EXPECT_EQ(error_kind(), EK_ENOMEM) << row.what;
        // As many live blocks as before the call: whatever had been allocated up to the failing
        // step was released on the way out.
        EXPECT_EQ(g_fake.live_blocks.size(), baseline) << row.what;
    }
}

TEST(Lookup, StartProgramPassesTheArgumentsOn) {
    fake_script s = lookup_script("C:\\P");
    // With each name present, the first probe decides. "x.exe" has a dot and gets no extension, so
    // that is ".\x.exe" and PATH is not needed.
    s.all_files_exist = true;
    reset_runtime(s);
    ASSERT_EQ(init_handle_table(), 0);
    // The first "x.exe" is the file to look up, the second the name the child sees as its own. The
    // null pointer ends the list and has to be there, as a variable argument list carries no
    // count.
    int64_t status = run_until_exit([] { start_program("x.exe", "x.exe", "a", "b c", nullptr); });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(g_fake.processes.size(), 1u);
    EXPECT_EQ(g_fake.processes[0].application, ".\\x.exe");
    // The arguments are joined with single spaces and no quotes are added: "a" and "b c" reach the
    // command line as a b c. The application keeps its ".\", while the command line keeps the name
    // as it was passed.
    EXPECT_EQ(g_fake.processes[0].command_line, "x.exe a b c");
}

}  // namespace

namespace {

// Names the system holds in UTF-16 that the ANSI code page lacks. Windows'
// own conversion would give a look-alike that names another folder, one
// that anyone may have made (an infinity sign as "8", a fullwidth letter
// as the ASCII one, a yen sign as "\" under 932): such a PATH element names
// no folder of the user's, and the walk passes it by as it passes an empty
// one; an entry whose name does not convert is no entry at all.
TEST(Lookup, NamesThatDoNotConvertExactly) {
    const std::string INF = "\xE2\x88\x9E", FW_T = "\xEF\xBD\x94", FW_PATH = "\xEF\xBC\xB0\xEF\xBC\xA1\xEF\xBC\xB4\xEF\xBC\xA8",
                      YEN = "\xC2\xA5", TESUTO = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", LONE = "\xED\xA0\x80";
    const std::string TESUTO_932 = "\x83\x65\x83\x58\x83\x67";
    struct {
        const char* what;
        uint32_t code_page;
        std::vector<std::string> env;     // UTF-8, as the system holds it in UTF-16
        std::vector<std::string> files;   // ANSI names that exist (planted look-alikes among them)
        std::vector<std::string> probes;  // PATH probes after the current folder's
        std::vector<std::string> starts;
    } rows[] = {
        {"1252: infinity and a fullwidth letter", CP_WINDOWS_1252, {"PATH=C:\\t" + INF + ";C:\\" + FW_T + "ools;C:\\bin"},
         {"C:\\t8\\prog.exe", "C:\\tools\\prog.exe", "C:\\bin\\prog.exe"},
         {"C:\\bin\\prog.com", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.exe"}},
        {"1252: inside quotes, with a ';'", CP_WINDOWS_1252, {"PATH=\"C:\\a;t" + INF + "\";C:\\bin"},
         {"C:\\a;t8\\prog.exe", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.com", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.exe"}},
        {"1252: a fullwidth PATH is no PATH", CP_WINDOWS_1252, {FW_PATH + "=C:\\evil"}, {"C:\\evil\\prog.exe"}, {}, {}},
        {"1252: a fullwidth PATH beside the real one", CP_WINDOWS_1252, {FW_PATH + "=C:\\evil", "PATH=C:\\bin"},
         {"C:\\evil\\prog.exe", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.com", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.exe"}},
        {"932: the yen sign", CP_SHIFT_JIS, {"PATH=C:" + YEN + "evil;C:\\bin"}, {"C:\\evil\\prog.exe", "C:\\bin\\prog.exe"},
         {"C:\\bin\\prog.com", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.exe"}},
        {"932: a folder in double-byte characters converts exactly", CP_SHIFT_JIS, {"PATH=C:\\" + TESUTO + ";C:\\bin"},
         {"C:\\" + TESUTO_932 + "\\prog.exe", "C:\\bin\\prog.exe"},
         {"C:\\" + TESUTO_932 + "\\prog.com", "C:\\" + TESUTO_932 + "\\prog.exe"}, {"C:\\" + TESUTO_932 + "\\prog.exe"}},
        {"UTF-8: every character converts", CP_UTF8, {"PATH=C:\\t" + INF + ";C:\\bin"}, {"C:\\t" + INF + "\\prog.exe"},
         {"C:\\t" + INF + "\\prog.com", "C:\\t" + INF + "\\prog.exe"}, {"C:\\t" + INF + "\\prog.exe"}},
        {"UTF-8: a lone surrogate does not", CP_UTF8, {"PATH=C:\\t" + LONE + ";C:\\bin"},
         {"C:\\t\xEF\xBF\xBD\\prog.exe", "C:\\bin\\prog.exe"}, {"C:\\bin\\prog.com", "C:\\bin\\prog.exe"},
         {"C:\\bin\\prog.exe"}},
    };
    for (const auto& row : rows) {
        fake_script s;
        s.ansi_code_page = row.code_page;
        s.environment_w = env_block_w(row.env);
        for (const std::string& f : row.files) s.files[f] = fake_file{FILE_, 0};
        lookup_run run = run_lookup(s, "prog", row.code_page);
        EXPECT_EQ(run.probes, cat({four(".\\prog"), row.probes})) << row.what << show(run.probes);
        EXPECT_EQ(run.starts, row.starts) << row.what << show(run.starts);
        EXPECT_FALSE(run.leaked) << row.what;
    }
}

// A folder named like a batch file is a folder: it is not started through
// cmd.exe (which would start nothing and end 0) but goes to the system as
// any folder does, which refuses it, and the lookup says "is a folder".
TEST(Lookup, AFolderNamedLikeABatchFile) {
    struct {
        const char* tail;
        const char* folder;
    } rows[] = {
        {"tool", ".\\tool.bat"},       {"tool", ".\\tool.cmd"},         {"tool.bat", ".\\tool.bat"},
        {"tool.cmd", ".\\tool.cmd"},   {"tool.bat.", ".\\tool.bat."},   {"C:\\P\\tool.bat", "C:\\P\\tool.bat"},
    };
    for (const auto& row : rows) {
        fake_script s = lookup_script("C:\\P");
        s.files[row.folder] = fake_file{DIR_, 0};
        lookup_run run = run_lookup(s, std::string(row.tail) + " x");
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.tail << " with the folder " << row.folder;
        EXPECT_EQ(g_fake.processes[0].application, row.folder) << row.tail;
        EXPECT_FALSE(g_fake.processes[0].through_cmd) << row.tail;
        EXPECT_EQ(run.status, -2) << row.tail << ": nothing started";
        EXPECT_TRUE(error_on_folder()) << row.tail;
        EXPECT_STREQ(error_reason(), k_reason_is_a_folder) << row.tail;
    }
}

}  // namespace
