// What a console child's standard handles name once it runs, by the rules
// of Windows 7 and before and of Windows 8 and later (the fake models
// both), for each kind of handle the launcher can hold: what its
// GetStdHandle gives (Go, Rust, .NET, no C runtime) and what a C runtime
// takes from the block. Built into every product's test program, so each
// row runs for launch, launchw and launchwait.
#include "launcher/child.h"
#include "launcher/exe.h"

#include "support.h"

#include <algorithm>

namespace {

// What the user expects the child to get for a slot: the launcher's own
// object (the file, pipe or NUL it was handed), the child's own console,
// or, for a console handle bound to the launcher's console (opened as
// CONOUT$) on Windows 8 and later, that console, which the child cannot
// use: the launcher, attached to no console, cannot tell it from NUL.
enum outcome { SAME, OWN, BOUND };

struct kind_row {
    const char* kind;
    // The values in slots 0 and 2 under each rule set: Windows 7 and
    // before, then 8 and later (console handles are 3, 7, 11, ... there,
    // kernel handles here).
    os_handle old_values[2], new_values[2];
    uint32_t type;
    bool console, bound, inheritable, answers;
    outcome old_rules, new_rules;
};

const uint32_t DISK = OS_FILE_TYPE_DISK, PIPE = OS_FILE_TYPE_PIPE, CHAR = OS_FILE_TYPE_CHAR,
               NONE = OS_FILE_TYPE_UNKNOWN;
const os_handle INVALID = OS_INVALID_HANDLE;

// kind                              Windows 7      Windows 8+     type  console bound  inherit answers  7    8+
const kind_row k_kinds[] = {
    {"file",                         {0x30, 0x34}, {0x30, 0x34}, DISK, false, false, true,  true,  SAME, SAME},
    {"pipe",                         {0x38, 0x3C}, {0x38, 0x3C}, PIPE, false, false, true,  true,  SAME, SAME},
    {"NUL",                          {0x40, 0x44}, {0x40, 0x44}, CHAR, false, false, true,  true,  SAME, SAME},
    {"console",                      {0x03, 0x0B}, {0x50, 0x58}, CHAR, true,  false, true,  true,  OWN,  OWN},
    {"console, other values",        {0x13, 0x1B}, {0x60, 0x68}, CHAR, true,  false, true,  true,  OWN,  OWN},
    {"console opened as CONOUT$",    {0x1F, 0x23}, {0x70, 0x78}, CHAR, true,  true,  true,  true,  OWN,  BOUND},
    {"none (null)",                  {0, 0},       {0, 0},       NONE, false, false, true,  true,  OWN,  OWN},
    {"INVALID_HANDLE_VALUE",         {INVALID, INVALID}, {INVALID, INVALID}, NONE, false, false, true, true, OWN, OWN},
    {"file, not inheritable",        {0x80, 0x84}, {0x80, 0x84}, DISK, false, false, false, true,  SAME, SAME},
    {"handle that cannot be asked",  {0x88, 0x8C}, {0x88, 0x8C}, DISK, false, false, true,  false, OWN,  OWN},
};

// The launcher's output redirected to this file in every row, so that the
// start-up information carries standard handles.
const os_handle OUT_FILE = 0x24;

std::string same_view(uint32_t type, os_handle h) {
    const char* kind = type == DISK ? "file " : type == PIPE ? "pipe " : "char ";
    return kind + hex_value(h);
}

fake_script script_for(const kind_row& row, bool modern) {
    fake_script s;
    s.consoles_are_objects = modern;
    const os_handle* v = modern ? row.new_values : row.old_values;
    os_handle std[3] = {v[0], OUT_FILE, v[1]};
    for (int i = 0; i < 3; i++) s.std_handles[i] = std[i];
    s.file_types.clear();
    s.file_types[OUT_FILE] = DISK;
    for (int i : {0, 1}) {
        if (v[i] == 0 || v[i] == INVALID) continue;
        s.file_types[v[i]] = row.type;
        if (row.console) s.console_handles.insert(v[i]);
        if (row.bound) s.bound_consoles.insert(v[i]);
        if (!row.inheritable) s.not_inheritable.insert(v[i]);
        if (!row.answers) s.unknown_handles.insert(v[i]);
    }
    return s;
}

TEST(ChildHandles, EachKindOfSlotUnderBothRuleSets) {
    for (const kind_row& row : k_kinds) {
        for (bool modern : {false, true}) {
            std::string where = std::string(row.kind) + (modern ? ", Windows 8 and later" : ", Windows 7") +
                                ", " + LAUNCH_PRODUCT;
            reset_runtime(script_for(row, modern));
            ASSERT_EQ(init_handle_table(), 0);
            const char* args[] = {"tool", "x", nullptr};
            EXPECT_EQ(run_until_exit([&] { start_child("C:\\tool.exe", args, nullptr); }), 0) << where;
            ASSERT_EQ(g_fake.processes.size(), 1u) << where;
            const fake_process& p = g_fake.processes[0];
            EXPECT_EQ(p.inherit_handles, 1) << where;
            EXPECT_EQ(p.startup.flags & OS_STARTF_USESTDHANDLES, OS_STARTF_USESTDHANDLES) << where;
            const os_handle* v = modern ? row.new_values : row.old_values;
            outcome want = modern ? row.new_rules : row.old_rules;
            for (int slot : {0, 2}) {
                os_handle launchers = v[slot == 0 ? 0 : 1];
                std::string view = want == OWN ? "own console" : want == BOUND ? "another console"
                                                                               : same_view(row.type, launchers);
                EXPECT_EQ(p.std_view[slot], view) << where << ", slot " << slot << " through GetStdHandle";
                EXPECT_EQ(p.crt_view[slot], view) << where << ", slot " << slot << " through the C runtime";
            }
            EXPECT_EQ(p.std_view[1], same_view(DISK, OUT_FILE)) << where;
            EXPECT_EQ(p.crt_view[1], same_view(DISK, OUT_FILE)) << where;
            // Each copy made for the child is closed once it exists.
            for (const auto& copy : g_fake.copies)
                EXPECT_EQ(std::count(g_fake.closed.begin(), g_fake.closed.end(), copy.first), 1) << where;
        }
    }
}

// With nothing redirected the start-up information carries nothing where
// the launcher has no handle a child could use, and the child gets its own
// console's; a launcher at a prompt hands a Windows 8 console's handles on
// as they are (it cannot ask them), which act on the child's own console
// there.
TEST(ChildHandles, NothingRedirected) {
    struct {
        const char* what;
        bool modern;
        os_handle std[3];
        bool console;
        bool flag;
    } rows[] = {
        {"Explorer, Windows 7: no handles", false, {0, 0, 0}, false, false},
        {"Explorer, Windows 8 and later: no handles", true, {0, 0, 0}, false, false},
        {"a service: INVALID_HANDLE_VALUE", true, {INVALID, INVALID, INVALID}, false, false},
        {"a prompt, Windows 7", false, {0x3, 0x7, 0xB}, true, false},
        {"a prompt, Windows 8 and later", true, {0x50, 0x54, 0x58}, true, true},
    };
    for (const auto& row : rows) {
        fake_script s;
        s.consoles_are_objects = row.modern;
        s.file_types.clear();
        for (int i = 0; i < 3; i++) {
            s.std_handles[i] = row.std[i];
            if (row.console) {
                s.file_types[row.std[i]] = CHAR;
                s.console_handles.insert(row.std[i]);
            }
        }
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        const char* args[] = {"tool", nullptr};
        EXPECT_EQ(run_until_exit([&] { start_child("C:\\tool.exe", args, nullptr); }), 0) << row.what;
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.what;
        const fake_process& p = g_fake.processes[0];
        EXPECT_EQ((p.startup.flags & OS_STARTF_USESTDHANDLES) != 0, row.flag) << row.what;
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(p.std_view[i], "own console") << row.what << ", slot " << i;
            EXPECT_EQ(p.crt_view[i], "own console") << row.what << ", slot " << i;
        }
    }
}

// Wine's 32-bit prefixes report Windows 7 while their console handles are
// objects that GetConsoleMode answers for: a console slot goes as none
// there, which Wine fills with the child's own console's, not as the
// values 3, 7, 11, which name nothing under Wine.
TEST(ChildHandles, ConsoleObjectsUnderAnOlderVersion) {
    fake_script s;
    s.consoles_are_objects = true;
    s.reports_windows_8 = 0;
    s.console_mode_answers = true;
    s.file_types.clear();
    os_handle std[3] = {0x3C, OUT_FILE, 0x4C};
    for (int i = 0; i < 3; i++) s.std_handles[i] = std[i];
    s.file_types[OUT_FILE] = DISK;
    for (os_handle h : {0x3C, 0x4C}) {
        s.file_types[h] = CHAR;
        s.console_handles.insert(h);
    }
    reset_runtime(s);
    ASSERT_EQ(init_handle_table(), 0);
    const char* args[] = {"tool", nullptr};
    EXPECT_EQ(run_until_exit([&] { start_child("C:\\tool.exe", args, nullptr); }), 0);
    ASSERT_EQ(g_fake.processes.size(), 1u);
    const fake_process& p = g_fake.processes[0];
    EXPECT_EQ(p.startup.std_input, 0u);
    EXPECT_EQ(p.startup.std_output, OUT_FILE);
    EXPECT_EQ(p.startup.std_error, 0u);
    for (int i : {0, 2}) EXPECT_EQ(p.std_view[i], "own console") << "slot " << i;
}

// Handles past the three standard ones, from the parent's block: each
// reaches the child as one it inherits, a copy where the launcher's is not
// inheritable, none where it cannot be asked or copied.
TEST(ChildHandles, BlockHandlesTheChildInherits) {
    struct {
        const char* what;
        bool inheritable, answers, copy_fails;
        bool passed, copied;
    } rows[] = {
        {"inheritable", true, true, false, true, false},
        {"not inheritable: a copy", false, true, false, true, true},
        {"not inheritable, the copy fails: none", false, true, true, false, false},
        {"cannot be asked: none", true, false, false, false, false},
    };
    for (const auto& row : rows) {
        fake_script s;
        s.has_parent_block = true;
        s.parent_block = make_block(4, {0xC1, 0xC1, 0xC1, 0x01}, {0x10, 0x14, 0x18, 0x44});
        s.file_types[0x44] = DISK;
        if (!row.inheritable) s.not_inheritable.insert(0x44);
        if (!row.answers) s.unknown_handles.insert(0x44);
        s.copy_fails = row.copy_fails;
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        const char* args[] = {"tool", nullptr};
        EXPECT_EQ(run_until_exit([&] { start_child("C:\\tool.exe", args, nullptr); }), 0) << row.what;
        ASSERT_EQ(g_fake.processes.size(), 1u) << row.what;
        const std::vector<unsigned char>& b = g_fake.processes[0].block;
        ASSERT_EQ(b.size(), 4u + 5u * 4u) << row.what;
        uint32_t slot3 = b[4 + 4 + 12] | b[4 + 4 + 13] << 8 | b[4 + 4 + 14] << 16 | static_cast<uint32_t>(b[4 + 4 + 15]) << 24;
        uint32_t want = !row.passed ? 0xFFFFFFFFu : row.copied ? static_cast<uint32_t>(g_fake.copies.begin()->first) : 0x44u;
        EXPECT_EQ(hex_value(slot3), hex_value(want)) << row.what;
        EXPECT_EQ(g_fake.copies.size(), row.copied ? 1u : 0u) << row.what;
        if (row.copied) {
            EXPECT_EQ(g_fake.copies.begin()->second, 0x44u) << row.what;
            EXPECT_EQ(std::count(g_fake.closed.begin(), g_fake.closed.end(), g_fake.copies.begin()->first), 1)
                << row.what << ": the copy closed once the child exists";
        }
    }
}

}  // namespace
