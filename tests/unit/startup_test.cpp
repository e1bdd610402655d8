// The whole process: start-up order, exit statuses, allocation failures.
#include <cstdio>

#include "launcher/exe.h"
#include "launcher/messages.h"
#include "support.h"

namespace {

fake_script launch_script(const std::string& command_line) {
    fake_script s;
    s.command_line = command_line;
    s.all_files_exist = true;
    return s;
}

TEST(Startup, CallSequenceOfALaunch) {
    reset_process(launch_script("launch.exe C:\\bin\\tool.exe a  b"));
    EXPECT_EQ(run_process(), 0);
    // The product's own creation flags (these tests run against each
    // product that ends at once).
    char flags[16];
    std::snprintf(flags, sizeof flags, "0x%x", static_cast<unsigned>(g_child_creation_flags));
    const std::vector<std::string> expected = {
        "GetStartupInfoA",
        "GetStdHandle(0)", "GetFileType(0x10)",
        "GetStdHandle(1)", "GetFileType(0x14)",
        "GetStdHandle(2)", "GetFileType(0x18)",
        "GetACP", "GetCPInfo(1252)",
        "GetCommandLineA",
        // The environment and the command line, each converted exactly:
        // no best fit in the ANSI code page.
        "GetEnvironmentStringsW",
        "GetACP", "WideCharToMultiByte(0, 0x400)",
        "GetACP", "WideCharToMultiByte(0, 0x400)",
        "FreeEnvironmentStringsW",
        "GetCommandLineW",
        "GetACP", "WideCharToMultiByte(0, 0x400)",
        "GetACP", "WideCharToMultiByte(0, 0x400)",
        "GetFileAttributesA(C:\\bin\\tool.exe)",
        // Devices that are no console (GetConsoleMode fails in a process
        // with none anyway), each handed on as it is inheritable.
        "GetConsoleMode(0x10)", "GetHandleInformation(0x10)",
        "GetConsoleMode(0x14)", "GetHandleInformation(0x14)",
        "GetConsoleMode(0x18)", "GetHandleInformation(0x18)",
        "GetFullPathNameA(C:\\bin\\tool.exe)",
        "GetBinaryTypeA(C:\\bin\\tool.exe)",
        std::string("CreateProcessA(C:\\bin\\tool.exe, C:\\bin\\tool.exe a  b, ") + flags + ")",
        "ExitProcess(0)",
    };
    EXPECT_EQ(g_fake.calls, expected);
    EXPECT_TRUE(g_fake.environment_freed);
    EXPECT_TRUE(g_fake.messages.empty());
}

// Under the UTF-8 code page GetCommandLineA may be a cut copy of the
// command line (65,535 bytes at most): the launcher compares its length in
// units with GetCommandLineW's and starts nothing of a cut one.
TEST(Startup, CutCommandLineStartsNothing) {
    const std::string line = "launch.exe C:\\bin\\tool.exe \xC3\xA9\xF0\x9F\x98\x80";  // 27 + 1 + 2 units
    struct {
        const char* what;
        uint32_t code_page;
        long units;  // GetCommandLineW's length; -1 as counted
        bool started;
        bool asks_wide;
    } rows[] = {
        {"whole, UTF-8", CP_UTF8, -1, true, true},
        {"whole, exactly as many units", CP_UTF8, 30, true, true},
        {"cut: the system holds one unit more", CP_UTF8, 31, false, true},
        {"legacy code page: the length is not compared", CP_WINDOWS_1252, 99, true, false},
    };
    for (auto& row : rows) {
        fake_script s = launch_script(line);
        s.ansi_code_page = row.code_page;
        s.command_line_units = row.units;
        reset_process(s);
        EXPECT_EQ(run_process(), 0) << row.what;
        EXPECT_EQ(!g_fake.processes.empty(), row.started) << row.what;
        // The length is asked only under UTF-8; the line itself always,
        // for the exact conversion.
        size_t asked = 0;
        bool probed = false;
        for (const std::string& c : g_fake.calls) {
            asked += c == "GetCommandLineW";
            probed |= c.rfind("GetFileAttributesA", 0) == 0;
        }
        // (A cut line is refused before the line is read.)
        EXPECT_EQ(asked, row.asks_wide ? row.started ? 2u : 1u : 1u) << row.what;
        if (!row.started) {
            EXPECT_FALSE(probed) << row.what << ": nothing looked up";
            EXPECT_EQ(error_kind(), EK_E2BIG) << row.what;
        }
    }
}

// GetCommandLineA is the system's best-fit copy of the UTF-16 line: a
// character the code page lacks may arrive as a look-alike that names
// another program, or a quote or a space that splits the line elsewhere.
// Only a copy that is the line's exact conversion is started; any other
// starts nothing (a character the code page lacks).
TEST(Startup, BestFitLookAlikesStartNothing) {
    const std::string INF = "\xE2\x88\x9E", FW_QUOTE = "\xEF\xBC\x82", FW_SPACE = "\xE3\x80\x80",
                      YEN = "\xC2\xA5", TESUTO = "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88", LONE = "\xED\xA0\x80";
    struct {
        const char* what;
        uint32_t code_page;
        std::string line;     // UTF-8, as the system holds it in UTF-16
        std::string started;  // the application created, or empty
    } rows[] = {
        {"1252: infinity in the name", CP_WINDOWS_1252, "launch.exe C:\\t" + INF + "\\prog.exe", ""},
        {"1252: fullwidth quotes around the name", CP_WINDOWS_1252,
         "launch.exe " + FW_QUOTE + "C:\\a b\\x.exe" + FW_QUOTE + " y", ""},
        {"1252: infinity in the argument text", CP_WINDOWS_1252, "launch.exe C:\\x.exe a" + INF, ""},
        {"1252: an ideographic space", CP_WINDOWS_1252, "launch.exe C:\\x.exe" + FW_SPACE + "y", ""},
        {"1252: what it has converts exactly", CP_WINDOWS_1252, "launch.exe C:\\x.exe \xC3\xA9", "C:\\x.exe"},
        {"932: the yen sign as a separator", CP_SHIFT_JIS, "launch.exe C:" + YEN + "x.exe", ""},
        {"932: double-byte characters convert exactly", CP_SHIFT_JIS, "launch.exe C:\\" + TESUTO + "\\x.exe",
         "C:\\\x83\x65\x83\x58\x83\x67\\x.exe"},
        {"UTF-8: every character converts", CP_UTF8, "launch.exe C:\\t" + INF + "\\x.exe", "C:\\t" + INF + "\\x.exe"},
        {"UTF-8: a lone surrogate does not", CP_UTF8, "launch.exe C:\\t" + LONE + "\\x.exe", ""},
    };
    for (const auto& row : rows) {
        fake_script s = launch_script("");
        s.ansi_code_page = row.code_page;
        if (row.code_page == CP_SHIFT_JIS) s.code_pages[932] = os_cp_info{2, {0x81, 0x9F, 0xE0, 0xFC}};
        s.command_line_w = utf16(row.line);
        reset_process(s);
        EXPECT_EQ(run_process(), 0) << row.what;
        if (row.started.empty()) {
            EXPECT_TRUE(g_fake.processes.empty()) << row.what << ": started " << g_fake.processes[0].application;
            EXPECT_EQ(error_kind(), EK_EILSEQ) << row.what;
            for (const std::string& c : g_fake.calls)
                EXPECT_NE(c.rfind("GetFileAttributesA", 0), 0u) << row.what << ": nothing looked up, " << c;
        } else {
            ASSERT_EQ(g_fake.processes.size(), 1u) << row.what;
            EXPECT_EQ(bytes_to_hex(g_fake.processes[0].application), bytes_to_hex(row.started)) << row.what;
        }
    }
}

// A fatal start-up failure's message box is titled with the product's name.
TEST(Startup, MessageBoxTitledWithTheProduct) {
    fake_script s = launch_script("launch.exe x");
    s.tls_fails = true;
    reset_process(s);
    EXPECT_EQ(run_process(), 255);
    ASSERT_EQ(g_fake.message_titles.size(), 1u);
    EXPECT_EQ(g_fake.message_titles[0], LAUNCH_PRODUCT);
    EXPECT_EQ(g_fake.messages[0], std::string(LAUNCH_PRODUCT) + ": " + k_startup_thread_data);
}

TEST(Startup, CodePageIsSetBeforeTheTailIsTaken) {
    // In 932 the 0x22 after 0x81 is a trail byte and does not close the name.
    fake_script s = launch_script("\"E:\\\x81\"x\\launch.exe\" C:\\t.exe");
    s.ansi_code_page = 932;
    reset_process(s);
    EXPECT_EQ(run_process(), 0);
    ASSERT_EQ(g_fake.processes.size(), 1u);
    EXPECT_EQ(g_fake.processes[0].application, "C:\\t.exe");
}

TEST(Startup, EnvironmentListLeavesOutEqualsEntries) {
    fake_script s = launch_script("launch.exe x");
    s.environment = env_block({"=C:=C:\\", "PATH=C:\\bin", "=ExitCode=0", "TEMP=C:\\t"});
    reset_process(s);
    ASSERT_EQ(init_thread_data(), 0);
    ASSERT_EQ(copy_process_environment(), 0);
    ASSERT_EQ(build_environment_list(), 0);
    std::vector<std::string> got;
    for (const char** e = g_environment.list; *e; e++) got.push_back(*e);
    EXPECT_EQ(got, (std::vector<std::string>{"PATH=C:\\bin", "TEMP=C:\\t"}));
    release_environment();
}

// The environment is read in the ANSI code page, the one every name the
// launcher passes on is read in: a PATH folder beyond ASCII is probed by
// its own name.
TEST(Startup, EnvironmentInTheAnsiCodePage) {
    struct {
        uint32_t code_page;
        std::string folder;
    } rows[] = {{1252, "C:\\Caf\xE9 \xDC"}, {65001, "C:\\Caf\xC3\xA9 \xE4\xB8\xAD"}};
    for (const auto& row : rows) {
        fake_script s = launch_script("launch.exe tool");
        s.ansi_code_page = row.code_page;
        s.code_pages[1252] = os_cp_info{1, {}};
        s.environment = env_block({"PATH=" + row.folder, "X=y"});
        s.all_files_exist = false;
        s.files[row.folder + "\\tool.com"] = fake_file{0x20, 0};
        reset_process(s);
        EXPECT_EQ(run_process(), 0) << row.code_page;
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.code_page;
        EXPECT_EQ(bytes_to_hex(g_fake.processes[0].application), bytes_to_hex(row.folder + "\\tool.com"));
    }
}

TEST(Startup, EmptyEnvironmentBlock) {
    fake_script s = launch_script("launch.exe x");
    s.environment = std::string(1, '\0');
    reset_process(s);
    ASSERT_EQ(init_thread_data(), 0);
    ASSERT_EQ(copy_process_environment(), 0);
    ASSERT_EQ(build_environment_list(), 0);
    EXPECT_EQ(g_environment.list[0], nullptr);
    release_environment();
}

struct status_row {
    const char* what;
    bool has_command_line, has_environment, tls_fails, locks_fail;
    int64_t status;
    bool message;
};

const status_row k_status_rows[] = {
    {"all present",          true,  true,  false, false, 0,   false},
    {"no command line",      false, true,  false, false, -1,  false},
    {"no environment",       true,  false, false, false, -1,  false},
    {"no thread-local slot", true,  true,  true,  false, 255, true},
    {"no locks",             true,  true,  false, true,  255, true},
};

TEST(Startup, ExitStatuses) {
    for (const status_row& row : k_status_rows) {
        fake_script s = launch_script("launch.exe C:\\missing.exe");
        s.create_succeeds = false;
        s.has_command_line = row.has_command_line;
        s.has_environment = row.has_environment;
        s.tls_fails = row.tls_fails;
        s.locks_fail = row.locks_fail;
        reset_process(s);
        EXPECT_EQ(run_process(), row.status) << row.what;
        EXPECT_EQ(g_fake.messages.size(), row.message ? 1u : 0u) << row.what;
        EXPECT_TRUE(g_fake.processes.empty() || row.status == 0) << row.what;
    }
}

// The allocations of one launch, in order, and what a failure of each does.
struct allocation_row {
    int allocation;
    const char* what;
    int64_t status;
    bool process_created;
    bool message;
};

const allocation_row k_allocation_rows[] = {
    {1, "per-thread data",        255, false, true},
    {2, "first handle block",     255, false, true},
    {3, "environment copy",       -1,  false, false},
    {4, "environment list",       255, false, true},
    {5, "command block",          0,   false, false},
    {6, "inheritance block",      0,   false, false},
    {7, "(none: launch succeeds)", 0,  true,  false},
};

TEST(Startup, EachAllocationFailing) {
    for (const allocation_row& row : k_allocation_rows) {
        fake_script s = launch_script("launch.exe C:\\bin\\tool.exe x");
        s.fail_allocation = row.allocation;
        reset_process(s);
        EXPECT_EQ(run_process(), row.status) << row.what;
        EXPECT_EQ(!g_fake.processes.empty(), row.process_created) << row.what;
        EXPECT_EQ(g_fake.messages.size(), row.message ? 1u : 0u) << row.what;
        // The platform's environment strings are given back on every path
        // that got them, a failed copy included.
        EXPECT_EQ(g_fake.environment_freed, row.allocation >= 3) << row.what;
        if (row.status == 0 && !row.process_created) {
            // Normal end: the environment is released; thread data and the
            // handle table stay until the process is gone.
            EXPECT_EQ(g_fake.live_blocks.size(), 2u) << row.what;
        }
    }
    EXPECT_EQ(g_fake.allocations, 6) << "a launch makes six allocations";
}

TEST(Startup, ImmediateEndRunsNoExitRoutine) {
    reset_process(launch_script("launch.exe C:\\bin\\tool.exe x"));
    EXPECT_EQ(run_process(), 0);
    ASSERT_EQ(g_fake.processes.size(), 1u);
    // Thread data, handle block, environment copy and list, command block.
    EXPECT_EQ(g_fake.live_blocks.size(), 5u);
    EXPECT_NE(g_environment.list, nullptr);
}

}  // namespace

namespace {

// Every allocation of a full launch failing in turn: a bare name found in the
// third of three PATH directories. The status, whether a child is created,
// and that a launcher that returns has released all it allocated.
struct walk_row {
    int allocation;
    const char* what;
    int64_t status;
    bool created;
};

const walk_row k_walk_rows[] = {
    {1,  "per-thread data",                    255, false},
    {2,  "first handle block",                 255, false},
    {3,  "environment copy",                   -1,  false},
    {4,  "environment list",                   255, false},
    // Memory short ends the lookup: nothing later on PATH is started.
    {5,  "work name .\\tool",                  0,   false},
    {6,  "extension candidate, first attempt", 0,   false},
    {7,  "walk buffer",                        0,   false},
    {8,  "extension candidate, element 1",     0,   false},
    {9,  "extension candidate, element 2",     0,   false},
    {10, "extension candidate, element 3",     0,   false},  // the one holding the program
    {11, "command block",                      0,   false},
    {12, "inheritance block",                  0,   false},
    {13, "(none)",                             0,   true},
};

TEST(FaultInjection, EveryAllocationOfAFullLaunch) {
    for (const walk_row& row : k_walk_rows) {
        fake_script s;
        s.command_line = "launch.exe tool a b";
        s.environment = env_block({"PATH=C:\\A;C:\\B;C:\\C", "TEMP=C:\\T"});
        s.files["C:\\C\\tool.exe"] = fake_file{0x20, 0};
        s.fail_allocation = row.allocation;
        reset_process(s);
        EXPECT_EQ(run_process(), row.status) << row.what;
        bool created = !g_fake.processes.empty();
        EXPECT_EQ(created, row.created) << row.what;
        if (created) {
            EXPECT_EQ(g_fake.processes[0].command_line, "tool a b") << row.what;
        } else if (row.status == 0) {
            EXPECT_EQ(g_fake.live_blocks.size(), 2u) << row.what << ": blocks left after the normal end";
        }
        EXPECT_EQ(g_fake.messages.size(), row.status == 255 ? 1u : 0u) << row.what;
    }
    EXPECT_EQ(g_fake.allocations, 12) << "allocations in a full launch";
}

// The launcher's own bytes: every value 0x01..0xFF in the argument text
// reaches CreateProcessA unchanged, in a single-byte and a double-byte code
// page alike.
TEST(ArgumentBytes, EveryByteValueReachesTheChild) {
    std::string text;
    for (int b = 1; b < 256; b++) text += static_cast<char>(b);
    for (uint32_t cp : {1252u, 932u}) {
        fake_script s;
        s.ansi_code_page = cp;
        s.command_line = "launch.exe C:\\t.exe " + text;
        s.all_files_exist = true;
        reset_process(s);
        EXPECT_EQ(run_process(), 0);
        ASSERT_EQ(g_fake.processes.size(), 1u) << cp;
        EXPECT_EQ(g_fake.processes[0].command_line, "C:\\t.exe " + text) << cp;
    }
}

}  // namespace
