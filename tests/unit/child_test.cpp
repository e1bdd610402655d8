// The command block, its join, the start-up information and the error map.
#include "launcher/child.h"
#include "launcher/exe.h"

#include "launcher/os_error.h"
#include "platform/cmd_reading.h"
#include "support.h"

namespace {

// Exercises building the command block, starting the child and mapping system error codes, all
// against a fake runtime that records processes, calls and live allocations. Nearly every case
// resets the runtime, fills the handle table and only then calls the launcher, because the reset
// wipes what the previous row left behind. A successful start ends in ExitProcess, so such calls
// run inside run_until_exit, and the test then reads what was recorded in g_fake. Refused or
// failed starts return to the caller, which lets the tests check the error kind and that no
// allocation is left over.
struct block_row {
    std::vector<std::string> args;
    std::string block;  // every byte of the block up to its double NUL
    // Command line expected at CreateProcessA. The separating NUL becomes a space, but an empty
    // text adds none: "tool" with "" stays "tool". An empty first entry gives an empty line,
    // though the block still holds the text after it.
    std::string joined;
};

// The first entry ends in a NUL and the later ones are joined by single spaces, so a, b, c gives
// "a", NUL, "b c", NUL, NUL: 7 bytes. The explicit lengths are needed because a plain literal
// would be cut at its first NUL; change them together with the text.
const block_row k_block_rows[] = {
    {{},                         std::string("\0\0", 2),                   ""},
    {{"a"},                      std::string("a\0\0", 3),                  "a"},
    {{"tool", ""},               std::string("tool\0\0", 6),               "tool"},
    {{"tool", " -x"},            std::string("tool\0 -x\0\0", 10),         "tool  -x"},
    {{"notepad", "readme.txt"},  std::string("notepad\0readme.txt\0\0", 20), "notepad readme.txt"},
    {{"", "x y"},                std::string("\0x y\0\0", 6),              ""},
    {{"a", "b", "c"},            std::string("a\0b c\0\0", 7),             "a b c"},
    {{"a", "", "c"},             std::string("a\0 c\0\0", 6),              "a  c"},
};

// Returns pointers into the strings of `args`, closed by the nullptr that marks the end of the
// list. The caller must keep `args` alive and unchanged while the result is in use.
std::vector<const char*> arg_list(const std::vector<std::string>& args) {
    std::vector<const char*> v;
    // The reference matters: with a copy, c_str() would point into a string that is gone after
    // each turn.
    for (const std::string& a : args) v.push_back(a.c_str());
    v.push_back(nullptr);
    return v;
}

// Checks each row twice: first the raw block from build_command_block, then the command line that
// start_child makes from the same arguments.
TEST(CommandBlock, LayoutAndJoin) {
    for (size_t r = 0; r < sizeof k_block_rows / sizeof k_block_rows[0]; r++) {
        const block_row& row = k_block_rows[r];
        reset_runtime();
        ASSERT_EQ(init_handle_table(), 0);
        std::vector<const char*> args = arg_list(row.args);
        char* block = build_command_block(args.data());
        ASSERT_NE(block, nullptr) << "row " << r;
        // Copied by length, since the block has NULs inside and would otherwise be compared only
        // up to the first one.
        std::string got(block, row.block.size());
        EXPECT_EQ(got, row.block) << "row " << r << " got '" << bytes_to_hex(got) << "'";
        // An upper bound, not equality: for "tool" and "" the size formula gives 2 + 5 + 1 = 8
        // bytes, while the expected content is 6.
        EXPECT_LE(row.block.size(), g_fake.live_blocks[block]) << "row " << r;
        // The caller owns the block that build_command_block returns.
        release(block);

        int64_t status = run_until_exit([&] { start_child("C:\\x.exe", args.data(), nullptr); });
        EXPECT_EQ(status, 0) << "row " << r;
        ASSERT_EQ(g_fake.processes.size(), 1u) << "row " << r;
        EXPECT_EQ(g_fake.processes[0].command_line, row.joined) << "row " << r;
    }
}

// S = 2 + (len+1) per entry: two entries of total length L give S = L + 4.
TEST(CommandBlock, LimitIs32766Bytes) {
    struct {
        size_t name, text;
        bool accepted;
    } rows[] = {
        {16381, 16381, true},   // S = 32,766
        {16381, 16382, false},  // S = 32,767
        {1, 40000, false},
        {40000, 1, false},
    };
    // The last two rows put the excess on one side only, 1 + 40,000 + 4 = 40,005, so a long name
    // and a long text are each refused.
    for (auto& row : rows) {
        reset_runtime();
        ASSERT_EQ(init_handle_table(), 0);
        std::string name(row.name, 'n'), text(row.text, 't');
        const char* args[] = {name.c_str(), text.c_str(), nullptr};
        // Taken just before the call, so that an unchanged count proves the size was checked
        // before any memory was asked for.
        int allocations = g_fake.allocations;
        char* block = build_command_block(args);
        EXPECT_EQ(block != nullptr, row.accepted) << row.name << "+" << row.text;
        if (block) {
            release(block);
        } else {
            EXPECT_EQ(error_kind(), EK_E2BIG);
            EXPECT_EQ(g_fake.allocations, allocations) << "allocated before refusing";
            // Called without run_until_exit, because a refused start returns and never reaches
            // ExitProcess.
            EXPECT_EQ(start_child("x.exe", args, nullptr), START_NOT_TRIED);
            EXPECT_TRUE(g_fake.processes.empty());
        }
    }
}

// Under the UTF-8 code page the limit counts UTF-16 units; "\xC3\xA9" (e
// acute) is one unit in two bytes. A joined command line over 65,535 bytes
// is never passed: the system's ANSI call would cut it.
TEST(CommandBlock, LimitsUnderUtf8) {
    const std::string E = "\xC3\xA9", HAN = "\xE4\xB8\xAD";
    struct {
        const char* what;
        uint32_t code_page;
        std::string name, text;
        bool started;
    } rows[] = {
        {"32-byte name + 16,366 e-acute: 16,402 units", CP_UTF8, std::string(32, 'n'), repeat(E, 16366), true},
        {"the same bytes under 1252: 32,768 bytes", CP_WINDOWS_1252, std::string(32, 'n'), repeat(E, 16366), false},
        {"S = 32,766 units", CP_UTF8, std::string(16381, 'n'), repeat(E, 16381), true},
        {"S = 32,767 units", CP_UTF8, std::string(16381, 'n'), repeat(E, 16382), false},
        {"command line of 65,535 bytes", CP_UTF8, "t", repeat(HAN, 21844) + "a", true},
        {"command line of 65,536 bytes", CP_UTF8, "t", repeat(HAN, 21844) + "ab", false},
    };
    for (auto& row : rows) {
        reset_runtime();
        set_multibyte_code_page(row.code_page);
        ASSERT_EQ(init_handle_table(), 0);
        const char* args[] = {row.name.c_str(), row.text.c_str(), nullptr};
        size_t live = g_fake.live_blocks.size();
        int64_t status = run_until_exit([&] { start_child("C:\\x.exe", args, nullptr); });
        EXPECT_EQ(!g_fake.processes.empty(), row.started) << row.what;
        if (row.started) {
            EXPECT_EQ(status, 0) << row.what;
            EXPECT_EQ(g_fake.processes[0].command_line, row.name + " " + row.text) << row.what;
        } else {
            EXPECT_EQ(status, -2) << row.what;
            EXPECT_EQ(error_kind(), EK_E2BIG) << row.what;
            EXPECT_EQ(g_fake.live_blocks.size(), live) << row.what << ": released";
        }
    }
}

// launch.exe and launchw.exe differ in the creation flags alone.
TEST(CreateChild, StartupInformationAndArguments) {
    const struct {
        const char* exe;
        uint32_t flags;
        const char* logged;
    } variants[] = {{"launch", 0, "0x0"}, {"launchw", OS_CREATE_NO_WINDOW, "0x8000000"}};
    const uint32_t linked = g_child_creation_flags;
    for (const auto& v : variants) {
        SCOPED_TRACE(v.exe);
        g_child_creation_flags = v.flags;
        reset_runtime();
        ASSERT_EQ(init_handle_table(), 0);
        const char* args[] = {"notepad", "readme.txt", nullptr};
        int64_t status = run_until_exit([&] { start_child("D:\\BIN\\notepad.exe", args, nullptr); });
        EXPECT_EQ(status, 0);
        ASSERT_EQ(g_fake.processes.size(), 1u);
        const fake_process& p = g_fake.processes[0];
        EXPECT_EQ(p.application, "D:\\BIN\\notepad.exe");
        EXPECT_EQ(p.command_line, "notepad readme.txt");
        EXPECT_EQ(p.inherit_handles, 1);
        EXPECT_EQ(p.creation_flags, v.flags);
        const os_startup_info& si = p.startup;
        EXPECT_EQ(si.cb, sizeof(void*) == 8 ? 104u : 68u);  // the platform's STARTUPINFOA
        EXPECT_EQ(si.reserved, nullptr);
        EXPECT_EQ(si.desktop, nullptr);
        EXPECT_EQ(si.title, nullptr);
        EXPECT_EQ(si.x | si.y | si.x_size | si.y_size | si.x_count_chars | si.y_count_chars, 0u);
        EXPECT_EQ(si.fill_attribute, 0u);
        EXPECT_EQ(si.show_window, 0);
        // The fake's standard handles are devices that are no console (NUL):
        // they go in the start-up information too.
        EXPECT_EQ(si.flags, OS_STARTF_USESTDHANDLES);
        EXPECT_EQ(si.std_input, 0x10u);
        EXPECT_EQ(si.std_output, 0x14u);
        EXPECT_EQ(si.std_error, 0x18u);
        EXPECT_EQ(si.reserved2_size, 19);
        EXPECT_EQ(bytes_to_hex(p.block),
                  bytes_to_hex(make_block(3, {0xC1, 0xC1, 0xC1}, {0x10, 0x14, 0x18})));
        // The immediate end: ExitProcess(0) right after the creation, nothing else.
        EXPECT_EQ(g_fake.calls.back(), "ExitProcess(0)");
        EXPECT_EQ(g_fake.calls[g_fake.calls.size() - 2],
                  std::string("CreateProcessA(D:\\BIN\\notepad.exe, notepad readme.txt, ") + v.logged + ")");
    }
    g_child_creation_flags = linked;
}

// A child that takes its standard handles from the system gets the
// launcher's three in the start-up information: each that is a file, a
// pipe or a device that is no console; a console's or a missing one as
// none; nothing at all when no slot has such a handle. Here GetConsoleMode
// answers, as under Wine; Windows refuses it in the launcher, which has no
// console (tests/unit_all/child_handles_test.cpp has both Windows' rules).
TEST(CreateChild, StandardHandlesInTheStartupInformation) {
    const uint32_t D = OS_FILE_TYPE_DISK, P = OS_FILE_TYPE_PIPE, C = OS_FILE_TYPE_CHAR, U = OS_FILE_TYPE_UNKNOWN;
    const os_handle NONE = OS_INVALID_HANDLE;
    struct {
        const char* what;
        os_handle std[3];
        uint32_t types[3];
        bool console[3];
        std::vector<unsigned char> parent;  // the parent's block, if any
        uint32_t flags;
        os_handle want[3];
    } rows[] = {
        {"three consoles", {0x10, 0x14, 0x18}, {C, C, C}, {true, true, true}, {}, 0, {0, 0, 0}},
        {"pipe, disk, NUL", {0x10, 0x14, 0x18}, {P, D, C}, {false, false, false}, {}, OS_STARTF_USESTDHANDLES,
         {0x10, 0x14, 0x18}},
        {"none at all", {NONE, NONE, NONE}, {U, U, U}, {false, false, false}, {}, 0, {0, 0, 0}},
        {"null handles", {0, 0, 0}, {U, U, U}, {false, false, false}, {}, 0, {0, 0, 0}},
        {"output to a file at a console", {0x10, 0x14, 0x18}, {C, D, C}, {true, false, true}, {},
         OS_STARTF_USESTDHANDLES, {0, 0x14, 0}},
        {"no input, a pipe, NUL", {NONE, 0x14, 0x18}, {U, P, C}, {false, false, false}, {}, OS_STARTF_USESTDHANDLES,
         {0, 0x14, 0x18}},
        // Slots 0 to 2 from the parent's block win over GetStdHandle, as
        // for the block; a slot it marks not to be passed on goes as none.
        {"the parent's block", {0x10, 0x14, 0x18}, {C, C, C, }, {true, true, true},
         make_block(3, {0xC1, 0x01, 0x11}, {0x10, 0x44, 0x48}), OS_STARTF_USESTDHANDLES, {0, 0x44, 0}},
    };
    for (const auto& row : rows) {
        fake_script s;
        s.console_mode_answers = true;
        for (int i = 0; i < 3; i++) {
            s.std_handles[i] = row.std[i];
            s.file_types[row.std[i]] = row.types[i];
            if (row.console[i]) s.console_handles.insert(row.std[i]);
        }
        s.file_types[0x44] = D;
        s.file_types[0x48] = D;
        s.has_parent_block = !row.parent.empty();
        s.parent_block = row.parent;
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0) << row.what;
        const char* args[] = {"tool", "x", nullptr};
        EXPECT_EQ(run_until_exit([&] { start_child("C:\\tool.exe", args, nullptr); }), 0) << row.what;
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.what;
        const os_startup_info& si = g_fake.processes[0].startup;
        EXPECT_EQ(si.flags, row.flags) << row.what;
        EXPECT_EQ(si.std_input, row.want[0]) << row.what;
        EXPECT_EQ(si.std_output, row.want[1]) << row.what;
        EXPECT_EQ(si.std_error, row.want[2]) << row.what;
        EXPECT_EQ(g_fake.processes[0].inherit_handles, 1) << row.what;
    }
}

// The block is written for the runtime that will read it: the child
// image's own width (for a batch file, that of the cmd.exe it runs
// under; the image asked for by its full path, as the query takes it), or
// the launcher's (4 bytes in a 32-bit build, 8 in a 64-bit
// one) for a file that is no Windows image.
TEST(CreateChild, BlockFollowsTheChildImageWidth) {
    const char* cmd = "C:\\WINDOWS\\system32\\cmd.exe";
    struct {
        const char* file;
        const char* asked;  // the image GetBinaryTypeA reads
        int image;
        int width;
    } rows[] = {
        {"C:\\x64.exe", "C:\\x64.exe", OS_IMAGE_64, 8},
        {"C:\\x86.exe", "C:\\x86.exe", OS_IMAGE_32, 4},
        // Found relative to the current directory: asked by its full path.
        {".\\x86.exe", "C:\\CWD\\x86.exe", OS_IMAGE_32, 4},
        {"sub\\x64.exe", "C:\\CWD\\sub\\x64.exe", OS_IMAGE_64, 8},
        {"C:\\job.bat", cmd, OS_IMAGE_64, 8},
        {"C:\\job.cmd", cmd, OS_IMAGE_32, 4},
        {"C:\\data.dos", "C:\\data.dos", OS_IMAGE_OTHER, static_cast<int>(sizeof(os_handle))},
    };
    for (const auto& row : rows) {
        fake_script s;
        s.image_types[row.asked] = row.image;
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        const char* args[] = {"tool", "x", nullptr};
        EXPECT_EQ(run_until_exit([&] { start_child(row.file, args, nullptr); }), 0) << row.file;
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.file;
        const fake_process& p = g_fake.processes[0];
        EXPECT_EQ(p.startup.reserved2_size, 4 + (1 + row.width) * 3) << row.file;
        EXPECT_EQ(bytes_to_hex(p.block),
                  bytes_to_hex(make_block(3, {0xC1, 0xC1, 0xC1}, {0x10, 0x14, 0x18}, row.width)))
            << row.file;
        // Asked once, for the very image that is started, before the creation.
        std::vector<std::string> asked;
        for (const std::string& c : g_fake.calls)
            if (c.rfind("GetBinaryTypeA(", 0) == 0 || c.rfind("CreateProcessA(", 0) == 0) asked.push_back(c);
        EXPECT_EQ(asked.size(), 2u) << row.file;
        EXPECT_EQ(asked[0], std::string("GetBinaryTypeA(") + row.asked + ")");
    }
}

// A creation that the system refuses is told apart from one never tried: the result is
// START_CREATION_FAILED and the fake still records the attempt, hence one process in the list.
TEST(CreateChild, FailureMapsTheErrorAndReleasesBothBlocks) {
    struct {
        os_error code;
        int kind;
    } rows[] = {{193, EK_ENOEXEC}, {5, EK_EACCES}, {2, EK_ENOENT}, {6, EK_EBADF}};
    for (auto& row : rows) {
        fake_script s;
        s.create_succeeds = false;
        s.create_error = row.code;
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        size_t before = g_fake.live_blocks.size();
        const char* args[] = {"tool", "x", nullptr};
        EXPECT_EQ(start_child("tool.exe", args, nullptr), START_CREATION_FAILED);
        EXPECT_EQ(error_kind(), row.kind) << "code " << row.code;
        EXPECT_EQ(g_fake.live_blocks.size(), before) << "code " << row.code;
        EXPECT_EQ(g_fake.processes.size(), 1u);
    }
}

TEST(CreateChild, AllocationFailures) {
    // Allocation 1 is the command block, 2 the inheritance block; for a
    // batch file 1 is its quoted path, 2 its command, 3 cmd.exe's command
    // block, 4 the inheritance block.
    struct {
        const char* file;
        int allocations;
    } rows[] = {{"tool.exe", 2}, {"tool.bat", 4}};
    for (const auto& row : rows) {
        for (int failing = 1; failing <= row.allocations; failing++) {
            reset_runtime();
            ASSERT_EQ(init_handle_table(), 0);
            g_fake.allocations = 0;
            g_fake.script.fail_allocation = failing;
            set_error_kind(EK_NONE);
            size_t before = g_fake.live_blocks.size();
            const char* args[] = {"tool", "x", nullptr};
            EXPECT_EQ(start_child(row.file, args, nullptr), START_NOT_TRIED);
            EXPECT_EQ(error_kind(), EK_ENOMEM) << row.file << " allocation " << failing;
            EXPECT_TRUE(g_fake.processes.empty()) << row.file << " allocation " << failing;
            EXPECT_EQ(g_fake.live_blocks.size(), before) << row.file << " allocation " << failing;
        }
    }
}

// A batch file starts through the system folder's cmd.exe, which must run
// exactly `"P" T`: the path found, in quotes, then the argument text as
// typed. The fake reads the creation as Windows does (a batch file named
// as the application runs as `cmd /c LINE`; cmd.exe's quote rule from
// `cmd /?`), so a start that works only where Wine adds its own quotes
// fails here. Any other file starts with the name as typed.
TEST(CreateChild, BatchFileRunsAsItsQuotedPathAndTheText) {
    const std::string cmd = "C:\\WINDOWS\\system32\\cmd.exe";
    struct {
        const char* file;
        std::vector<const char*> args;
        std::string runs;     // the command cmd.exe runs; "": no cmd.exe
    } rows[] = {
        // file found                              typed                            cmd.exe runs
        {"C:\\t\\plain\\show.bat",                 {"C:\\t\\plain\\show.bat", "\"a b\" c"}, "\"C:\\t\\plain\\show.bat\" \"a b\" c"},
        {"C:\\P\\show.bat",                        {"show", "\"a b\" c"},           "\"C:\\P\\show.bat\" \"a b\" c"},
        {"C:\\t\\Program Files (x86)\\Tool\\show.bat", {"show", "a c"},             "\"C:\\t\\Program Files (x86)\\Tool\\show.bat\" a c"},
        {"C:\\P\\quiet.bat",                       {"quiet", "\"x&C:\\t\\pwn.bat\""}, "\"C:\\P\\quiet.bat\" \"x&C:\\t\\pwn.bat\""},
        {"R&D\\show.bat",                          {"R&D\\show.bat", "a"},          "\"R&D\\show.bat\" a"},
        {"C:\\P\\a^b.cmd",                         {"a^b", "x^y"},                  "\"C:\\P\\a^b.cmd\" x^y"},
        {"C:\\P\\tool.bat",                        {"tool", "x"},                   "\"C:\\P\\tool.bat\" x"},
        {".\\tool.cmd",                            {"tool", "a  \"b c\" "},         "\".\\tool.cmd\" a  \"b c\" "},
        {"C:\\P\\my tool.bat",                     {"\"my tool\"", "q"},            "\"C:\\P\\my tool.bat\" q"},
        {".\\TOOL.CMD",                            {"TOOL.CMD", "\"y\""},           "\".\\TOOL.CMD\" \"y\""},
        {"C:\\J\\step1.Bat",                       {"C:\\J\\step1.Bat", ""},        "\"C:\\J\\step1.Bat\""},
        {"C:\\J\\run.bat.",                        {"C:\\J\\run.bat.", "\"a b\""},  "\"C:\\J\\run.bat.\" \"a b\""},
        {"C:\\J\\run.cmd .",                       {"C:\\J\\run.cmd", "\"a b\""},   "\"C:\\J\\run.cmd .\" \"a b\""},
        {"C:\\P\\tool.exe",                        {"tool", "\"a b\""},             ""},
        {"C:\\P\\tool.bat.exe",                    {"tool.bat", "x"},               ""},
        {"C:\\P\\tool.cm",                         {"tool.cm", "x"},                ""},
        {"C:\\P\\tool.wombat",                     {"tool.wombat", "x"},            ""},
        {"C:\\P\\tool.xcmd",                       {"tool.xcmd", "x"},              ""},
    };
    for (const auto& row : rows) {
        reset_runtime();
        ASSERT_EQ(init_handle_table(), 0);
        std::vector<const char*> args = row.args;
        args.push_back(nullptr);
        EXPECT_EQ(run_until_exit([&] { start_child(row.file, args.data(), nullptr); }), 0) << row.file;
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.file;
        const fake_process& p = g_fake.processes[0];
        if (row.runs.empty()) {
            EXPECT_FALSE(p.through_cmd) << row.file;
            EXPECT_EQ(p.application, row.file);
            std::string typed = std::string(row.args[0]) + (row.args[1][0] ? " " : "") + row.args[1];
            EXPECT_EQ(p.command_line, typed) << row.file;
            continue;
        }
        EXPECT_EQ(p.application, cmd) << row.file;
        EXPECT_EQ(p.command_line, "cmd /s /c \"" + row.runs + "\"") << row.file;
        EXPECT_TRUE(p.through_cmd) << row.file;
        EXPECT_EQ(p.cmd_command, row.runs) << row.file;
        EXPECT_EQ(p.runs, row.file);
    }
}

// The command line cmd.exe is given stays within the 8,191 characters it
// reads, counted over all of it: `cmd /s /c "` (11), `"P" T` and the
// closing quote, in UTF-16 units (a two-byte UTF-8 character counts one).
// GetSystemDirectoryA's failure, or an answer that does not fit, starts
// nothing.
TEST(CreateChild, BatchFileLimitsAndSystemFolder) {
    const std::string file = "C:\\P\\t.bat";  // 10 bytes; quoted, with the space after it, 13
    const size_t around = 11 + 13 + 1;
    const std::string E_ACUTE = "\xC3\xA9";
    struct {
        const char* what;
        std::string text;
        uint32_t code_page;
        std::string folder;
        os_error folder_error;
        int stage, kind;
    } rows[] = {
        {"8,191 characters", std::string(8191 - around, 'x'), CP_WINDOWS_1252, "C:\\WINDOWS\\system32", 0, START_CREATED, EK_NONE},
        {"8,192 characters", std::string(8192 - around, 'x'), CP_WINDOWS_1252, "C:\\WINDOWS\\system32", 0, START_NOT_TRIED, EK_E2BIG},
        {"8,191 characters in twice the bytes, UTF-8", repeat(E_ACUTE, 8191 - around), CP_UTF8, "C:\\WINDOWS\\system32", 0,
         START_CREATED, EK_NONE},
        {"8,192 characters, UTF-8", repeat(E_ACUTE, 8192 - around), CP_UTF8, "C:\\WINDOWS\\system32", 0, START_NOT_TRIED,
         EK_E2BIG},
        {"no system folder", "x", CP_WINDOWS_1252, "C:\\WINDOWS\\system32", 8, START_NOT_TRIED, EK_ENOMEM},
        {"a system folder too long", "x", CP_WINDOWS_1252, "C:\\" + std::string(800, 'w'), 0, START_NOT_TRIED, EK_EINVAL},
    };
    for (const auto& row : rows) {
        fake_script s;
        s.ansi_code_page = row.code_page;
        s.system_directory = row.folder;
        s.system_directory_error = row.folder_error;
        reset_runtime(s);
        set_multibyte_code_page(row.code_page);
        ASSERT_EQ(init_handle_table(), 0);
        set_error_kind(EK_NONE);
        const char* args[] = {"t", row.text.c_str(), nullptr};
        size_t before = g_fake.live_blocks.size();
        int64_t status = run_until_exit([&] { EXPECT_EQ(start_child(file.c_str(), args, nullptr), row.stage); });
        if (row.stage == START_CREATED) {
            EXPECT_EQ(status, 0) << row.what;
            ASSERT_EQ(g_fake.processes.size(), 1u) << row.what;
            EXPECT_EQ(g_fake.processes[0].cmd_command, "\"" + file + "\" " + row.text) << row.what;
            const std::string& line = g_fake.processes[0].command_line;
            EXPECT_EQ(text_units(line.c_str(), line.size()), 8191u) << row.what << ": all that reaches cmd.exe";
            continue;
        }
        EXPECT_EQ(error_kind(), row.kind) << row.what;
        EXPECT_TRUE(g_fake.processes.empty()) << row.what;
        EXPECT_EQ(g_fake.live_blocks.size(), before) << row.what << ": released";
    }
}

struct map_row {
    os_error code;
    int kind;
};

// The edge rows pin the ranges: 19 to 36 give EK_EACCES and 188 to 202 give EK_ENOEXEC, while 37,
// 187 and 203 fall to EK_EINVAL. 0x10000 + 2 shows that the whole code is compared: cut to 16 bits
// it would be 2 and give EK_ENOENT.
const map_row k_map_rows[] = {
    // the table
    {1, EK_EINVAL},   {2, EK_ENOENT},     {3, EK_ENOENT},   {4, EK_EMFILE},   {5, EK_EACCES},
    {6, EK_EBADF},    {7, EK_ENOMEM},     {8, EK_ENOMEM},   {9, EK_ENOMEM},   {10, EK_E2BIG},
    {11, EK_ENOEXEC}, {12, EK_EINVAL},    {13, EK_EINVAL},  {14, EK_ENOMEM},  {15, EK_ENOENT},  {16, EK_EACCES},
    {17, EK_EXDEV},   {18, EK_ENOENT},    {33, EK_EACCES},  {53, EK_ENOENT},  {65, EK_EACCES},
    {67, EK_ENOENT},  {80, EK_EEXIST},    {82, EK_EACCES},  {83, EK_EACCES},  {87, EK_EINVAL},
    {89, EK_EAGAIN},  {108, EK_EACCES},   {109, EK_EPIPE},  {112, EK_ENOSPC}, {114, EK_EBADF},
    {128, EK_ECHILD}, {129, EK_ECHILD},   {130, EK_EBADF},  {131, EK_EINVAL}, {132, EK_EACCES},
    {145, EK_ENOTEMPTY}, {158, EK_EACCES}, {161, EK_ENOENT}, {164, EK_EAGAIN}, {167, EK_EACCES},
    {183, EK_EEXIST}, {206, EK_ENOENT},   {215, EK_EAGAIN}, {1450, EK_ENOMEM}, {1816, EK_ENOMEM},
    // the two ranges and their edges
    {19, EK_EACCES},  {32, EK_EACCES},    {36, EK_EACCES},  {37, EK_EINVAL},  {18, EK_ENOENT},
    {187, EK_EINVAL}, {188, EK_ENOEXEC},  {193, EK_ENOEXEC}, {202, EK_ENOEXEC}, {203, EK_EINVAL},
    // everything else
    {0, EK_EINVAL},   {1449, EK_EINVAL},  {66, EK_EINVAL},  {123, EK_EINVAL}, {999, EK_EINVAL},
    {1817, EK_EINVAL}, {0x10000 + 2, EK_EINVAL}, {0xFFFFFFFFu, EK_EINVAL},
};

TEST(MapOsError, EveryRowAndRange) {
    reset_runtime();
    for (const map_row& row : k_map_rows) {
        // Reset for each row; otherwise a mapping that set nothing would pass whenever the row
        // before expected the same kind.
        set_error_kind(EK_NONE);
        map_os_error(row.code);
        EXPECT_EQ(error_kind(), row.kind) << "code " << row.code;
    }
}

}  // namespace

// The fake's reading of a start through cmd.exe, which the batch-file rows
// rest on, against `cmd /?`'s rule and the Windows start of a batch file.
TEST(CmdReading, TheQuoteRuleOfCmdHelp) {
    auto is_file = [](const std::string& name) { return name == "C:\\My Tools\\t.bat"; };
    struct {
        const char* line;
        const char* command;  // what cmd.exe runs; null: no /c
    } rows[] = {
        // line cmd.exe gets                         what it runs
        {"cmd /c \"C:\\My Tools\\t.bat\"",            "\"C:\\My Tools\\t.bat\""},     // two quotes, a space, a file
        {"cmd /c \"C:\\My Tools\\u.bat\"",            "C:\\My Tools\\u.bat"},         // no such file
        {"cmd /c \"C:\\t\\t.bat\" x",                 "C:\\t\\t.bat x"},              // no space between
        {"cmd /c \"C:\\R&D x\\t.bat\"",               "C:\\R&D x\\t.bat"},            // & between
        {"cmd /c \"C:\\P\\t.bat\" \"a b\" c",         "C:\\P\\t.bat\" \"a b c"},      // four quotes
        {"cmd /s /c \"C:\\My Tools\\t.bat\"",         "C:\\My Tools\\t.bat"},         // /s
        {"cmd /s /c \"\"C:\\P\\t.bat\" \"a b\" c\"",  "\"C:\\P\\t.bat\" \"a b\" c"},
        {"\"C:\\W\\cmd.exe\" /d/s/c \"\"x\" y\"",     "\"x\" y"},                     // switches run together
        {"cmd /s /c \"a\" tail",                      "a tail"},                      // text after the last quote stays
        {"cmd /c  x \"y\"",                           "x \"y\""},                     // no leading quote: as it is
        {"cmd /k x",                                  nullptr},
    };
    for (const auto& row : rows) {
        cmd_reading r = read_cmd_line(row.line, is_file);
        EXPECT_EQ(r.runs, row.command != nullptr) << row.line;
        if (row.command) {
            EXPECT_EQ(r.command, row.command) << row.line;
        }
    }
    EXPECT_TRUE(names_batch_file("C:\\J\\run.BAT. ."));
    EXPECT_FALSE(names_batch_file("C:\\J\\run.wombat"));
}
