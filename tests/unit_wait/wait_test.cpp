// launchwait.exe's logic: the job made before the child, the wait, the
// child's status passed back, and the statuses and the one error line when
// nothing starts or the launcher itself fails.
#include <algorithm>

#include "launcher/entry.h"
#include "launcher/handles.h"
#include "lines.h"
#include "support.h"

namespace {

const os_handle ERR = 0x18;  // the fake's standard error handle

// Standard error is a pipe here, as a caller that reads the line has it;
// the console is LineToAConsoleIsUtf16's.
fake_script wait_script(const std::string& command_line) {
    fake_script s;
    s.command_line = command_line;
    s.all_files_exist = true;
    s.file_types[ERR] = OS_FILE_TYPE_PIPE;
    return s;
}

// The calls from the job's creation on.
std::vector<std::string> calls_from_job() {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& c : g_fake.calls) {
        if (c == "CreateJobObjectA") on = true;
        if (on) out.push_back(c);
    }
    return out;
}

std::string show(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += "\n    " + x;
    return s;
}

// The one line written, or a failure when there is not exactly one.
std::string the_line() {
    if (g_fake.writes.size() != 1) {
        ADD_FAILURE() << g_fake.writes.size() << " writes";
        return "";
    }
    return g_fake.writes[0].second;
}

const std::vector<std::string> k_launch_of_tool = {
    "CreateJobObjectA",
    "SetInformationJobObject(0x600, kill on close)",
    "GetFileAttributesA(C:\\bin\\tool.exe)",
    "GetConsoleMode(0x10)",
    "GetHandleInformation(0x10)",
    "GetConsoleMode(0x14)",
    "GetHandleInformation(0x14)",
    "GetHandleInformation(0x18)",
    "GetFullPathNameA(C:\\bin\\tool.exe)",
    "GetBinaryTypeA(C:\\bin\\tool.exe)",
    "CreateProcessA(C:\\bin\\tool.exe, C:\\bin\\tool.exe a b, 0x8000004)",
    "AssignProcessToJobObject(0x600, 0x500)",
    "ResumeThread(0x504)",
    "CloseHandle(0x504)",
    "WaitForSingleObject(0x500)",
};

// The job and its kill limit exist before the child does, so that no
// moment leaves a suspended child outside it; the status comes back whole,
// 259 (which a poller reads as "still running") included.
TEST(Wait, ChildInAJobWaitedForAndItsStatusPassedBack) {
    for (uint32_t status : {0u, 1u, 255u, 259u, 0x7FFFFFFFu, 0xC0000005u}) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe a b");
        s.child_exit_code = status;
        reset_process(s);
        EXPECT_EQ(static_cast<uint32_t>(run_process()), status);
        std::vector<std::string> expected = k_launch_of_tool;
        for (std::string c : {"GetExitCodeProcess(0x500)", "SetInformationJobObject(0x600, no kill)",
                              "CloseHandle(0x500)", "CloseHandle(0x600)"})
            expected.push_back(c);
        expected.push_back("ExitProcess(" + std::to_string(static_cast<int32_t>(status)) + ")");
        EXPECT_EQ(calls_from_job(), expected) << "status " << status << ", got:" << show(calls_from_job());
        EXPECT_TRUE(g_fake.writes.empty());
    }
}

// Each job call failing: the child is still resumed and waited for, only
// without the tree end; a job that was made is closed before the child runs.
// A refused lift leaves the kill limit (background programs end with the
// launcher) and changes nothing else.
TEST(Wait, JobFailuresStillResumeAndWait) {
    const std::string create = "CreateProcessA(C:\\bin\\tool.exe, C:\\bin\\tool.exe, 0x8000004)";
    const std::string probe = "GetFileAttributesA(C:\\bin\\tool.exe)", full = "GetFullPathNameA(C:\\bin\\tool.exe)",
                      image = "GetBinaryTypeA(C:\\bin\\tool.exe)";
    // Standard input and output are character devices here: each asked
    // whether it is a console; each handle whether it is inheritable.
    const std::string handles = "(the handles)";
    const std::vector<std::string> handle_calls = {"GetConsoleMode(0x10)", "GetHandleInformation(0x10)",
                                                   "GetConsoleMode(0x14)", "GetHandleInformation(0x14)",
                                                   "GetHandleInformation(0x18)"};
    const std::string limit = "SetInformationJobObject(0x600, kill on close)";
    const std::string assign = "AssignProcessToJobObject(0x600, 0x500)";
    const std::string lift = "SetInformationJobObject(0x600, no kill)";
    struct {
        const char* what;
        decltype(fake_script::job) job;
        std::vector<std::string> calls;  // from the job's creation to the resume
        std::vector<std::string> after;  // from the status query to the end
    } rows[] = {
        {"no job", fake_script::JOB_CREATE_FAILS,
         {"CreateJobObjectA", probe, handles, full, image, create},
         {"GetExitCodeProcess(0x500)", "CloseHandle(0x500)"}},
        {"limits refused", fake_script::JOB_LIMITS_FAIL,
         {"CreateJobObjectA", limit, "CloseHandle(0x600)", probe, handles, full, image, create},
         {"GetExitCodeProcess(0x500)", "CloseHandle(0x500)"}},
        {"cannot join (a caller's job forbids it)", fake_script::JOB_ASSIGN_FAILS,
         {"CreateJobObjectA", limit, probe, handles, full, image, create, assign, "CloseHandle(0x600)"},
         {"GetExitCodeProcess(0x500)", "CloseHandle(0x500)"}},
        {"lift refused", fake_script::JOB_LIFT_FAILS,
         {"CreateJobObjectA", limit, probe, handles, full, image, create, assign},
         {"GetExitCodeProcess(0x500)", lift, "CloseHandle(0x500)", "CloseHandle(0x600)"}},
    };
    for (const auto& row : rows) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe");
        s.job = row.job;
        s.child_exit_code = 3;
        reset_process(s);
        EXPECT_EQ(run_process(), 3) << row.what;
        std::vector<std::string> expected;
        for (const std::string& c : row.calls) {
            if (c == handles) expected.insert(expected.end(), handle_calls.begin(), handle_calls.end());
            else expected.push_back(c);
        }
        for (const char* c : {"ResumeThread(0x504)", "CloseHandle(0x504)", "WaitForSingleObject(0x500)"})
            expected.push_back(c);
        expected.insert(expected.end(), row.after.begin(), row.after.end());
        expected.push_back("ExitProcess(3)");
        EXPECT_EQ(calls_from_job(), expected) << row.what << ", got:" << show(calls_from_job());
        EXPECT_TRUE(g_fake.writes.empty()) << row.what;
    }
}

// The line to a console goes as UTF-16 (WriteConsoleW), once, decoded by
// the launcher's own code page, so that the name shows as typed whatever
// the console's code page; to a device that is no console (NUL) and to a
// pipe or file, as the bytes.
TEST(Wait, LineToAConsoleIsUtf16) {
    // Überprüfung as UTF-8, and as code page 1252 writes it.
    const std::string utf8 = "C:\\Jobs\\\xC3\x9C" "berpr\xC3\xBC" "fung\\fehlt.exe";
    const std::string cp1252 = "C:\\Jobs\\\xDC" "berpr\xFC" "fung\\fehlt.exe";
    struct {
        const char* what;
        uint32_t code_page;
        const std::string& name;
        uint32_t type;
        bool console;
    } rows[] = {{"a console, UTF-8", 65001, utf8, OS_FILE_TYPE_CHAR, true},
                {"a console, 1252", 1252, cp1252, OS_FILE_TYPE_CHAR, true},
                {"NUL", 65001, utf8, OS_FILE_TYPE_CHAR, false},
                {"a pipe", 65001, utf8, OS_FILE_TYPE_PIPE, false}};
    for (const auto& row : rows) {
        const std::string line = cannot_start_line(LAUNCH_PRODUCT, row.name, k_reason_not_found, 2);
        fake_script s = wait_script("launchwait.exe " + row.name);
        s.all_files_exist = false;
        s.ansi_code_page = row.code_page;
        s.code_pages[1252] = os_cp_info{1, {}};
        s.file_types[ERR] = row.type;
        if (row.console) s.console_handles.insert(ERR);
        reset_process(s);
        EXPECT_EQ(run_process(), 127) << row.what;
        if (row.console) {
            ASSERT_EQ(g_fake.console_writes.size(), 1u) << row.what;
            // Every character one unit: the two letters beyond ASCII are
            // U+00DC and U+00FC in both code pages.
            std::vector<uint16_t> expected;
            for (size_t i = 0; i < line.size(); i++) {
                unsigned char c = static_cast<unsigned char>(line[i]);
                if (row.code_page == 65001 && c == 0xC3)
                    expected.push_back(static_cast<uint16_t>(0xC0 | (static_cast<unsigned char>(line[++i]) & 0x3F)));
                else
                    expected.push_back(c);
            }
            EXPECT_EQ(g_fake.console_writes[0].second, expected) << row.what;
            EXPECT_TRUE(g_fake.writes.empty()) << row.what;
        } else {
            EXPECT_TRUE(g_fake.console_writes.empty()) << row.what;
            EXPECT_EQ(the_line(), line) << row.what;
        }
    }
}

// A child that cannot be resumed is ended, not waited for: 126 and the line.
TEST(Wait, FailedResumeEndsTheChild) {
    fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe a b");
    s.resume_error = 5;
    reset_process(s);
    EXPECT_EQ(run_process(), 126);
    // The launch up to the resume, which failed.
    auto resume = std::find(k_launch_of_tool.begin(), k_launch_of_tool.end(), "ResumeThread(0x504)");
    std::vector<std::string> expected(k_launch_of_tool.begin(), resume + 1);
    for (const char* c : {"TerminateProcess(0x500, 126)", "CloseHandle(0x504)", "CloseHandle(0x500)", "GetFileType(0x18)", "WriteFile(0x18)",
                          "ExitProcess(126)"})
        expected.push_back(c);
    EXPECT_EQ(calls_from_job(), expected) << show(calls_from_job());
    EXPECT_EQ(the_line(), cannot_start_line(LAUNCH_PRODUCT, "C:\\bin\\tool.exe", k_reason_access_denied, 5));
}

// A failed wait or status query: 125 and the line; the kill limit stays,
// so the tree ends with the launcher rather than run on unseen. Without a
// job (the assign refused, as under a caller's job on Windows 7) the
// launcher ends the child itself before the line.
TEST(Wait, LostChildEndsWith125AndKeepsTheKillLimit) {
    // With the job refused, the job's handle closes once the assign failed.
    std::vector<std::string> refused = k_launch_of_tool;
    refused.insert(std::find(refused.begin(), refused.end(), "AssignProcessToJobObject(0x600, 0x500)") + 1,
                   "CloseHandle(0x600)");
    struct {
        const char* what;
        decltype(fake_script::job) job;
        os_error wait_error, exit_code_error;
        std::vector<std::string> last_calls;
    } rows[] = {
        {"wait failed", fake_script::JOB_OK, 6, 0, {"GetFileType(0x18)", "WriteFile(0x18)", "ExitProcess(125)"}},
        {"query failed", fake_script::JOB_OK, 0, 5,
         {"GetExitCodeProcess(0x500)", "GetFileType(0x18)", "WriteFile(0x18)", "ExitProcess(125)"}},
        {"wait failed, job refused", fake_script::JOB_ASSIGN_FAILS, 6, 0,
         {"TerminateProcess(0x500, 125)", "GetFileType(0x18)", "WriteFile(0x18)", "ExitProcess(125)"}},
        {"query failed, job refused", fake_script::JOB_ASSIGN_FAILS, 0, 5,
         {"GetExitCodeProcess(0x500)", "TerminateProcess(0x500, 125)", "GetFileType(0x18)", "WriteFile(0x18)", "ExitProcess(125)"}},
    };
    for (const auto& row : rows) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe a b");
        s.job = row.job;
        s.wait_error = row.wait_error;
        s.exit_code_error = row.exit_code_error;
        reset_process(s);
        EXPECT_EQ(run_process(), 125) << row.what;
        std::vector<std::string> expected = row.job == fake_script::JOB_OK ? k_launch_of_tool : refused;
        expected.insert(expected.end(), row.last_calls.begin(), row.last_calls.end());
        EXPECT_EQ(calls_from_job(), expected) << row.what << ", got:" << show(calls_from_job());
        os_error code = row.wait_error ? row.wait_error : row.exit_code_error;
        const char* reason = code == 6 ? k_reason_invalid_handle : k_reason_access_denied;
        EXPECT_EQ(the_line(), lost_line(LAUNCH_PRODUCT, "C:\\bin\\tool.exe", reason, code)) << row.what;
    }
    // Without a job at all, its creation or its kill limit refused, the lost
    // child is ended here too.
    for (auto job : {fake_script::JOB_CREATE_FAILS, fake_script::JOB_LIMITS_FAIL}) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe a b");
        s.job = job;
        s.wait_error = 6;
        reset_process(s);
        EXPECT_EQ(run_process(), 125) << job;
        EXPECT_EQ(std::count(g_fake.calls.begin(), g_fake.calls.end(), "TerminateProcess(0x500, 125)"), 1) << job;
        EXPECT_EQ(the_line(), lost_line(LAUNCH_PRODUCT, "C:\\bin\\tool.exe", k_reason_invalid_handle, 6)) << job;
    }
}

// Where the PATH walk must end, and what launchwait then says:
// - once a child has been created, whatever follows: a child that cannot
//   be resumed on a network share (where a failure lets the walk go on) is
//   ended, and no later directory's program is created;
// - when memory runs short, the launcher's or the system's (on a share
//   too): 126 and "out of memory", and the program in the second
//   directory is not started in its place;
// - a folder found on a share, then nothing on the next directory: the
//   reason is the last one, "not found", not a folder mark left over.
TEST(Wait, WalkEndsWhereTheRulesSay) {
    struct {
        const char* what;
        const char* path;
        std::vector<std::pair<std::string, uint32_t>> files;  // name, attributes
        os_error resume_error, create_error;
        size_t failing_size;                                  // an allocation of this size fails
        int status;
        std::vector<std::string> created;
        std::string line;
    } rows[] = {
        {"a created child ends the walk", "\\\\srv\\s;C:\\B",
         {{"\\\\srv\\s\\tool.com", 0x20}, {"C:\\B\\tool.com", 0x20}}, 5, 0, 0, 126, {"\\\\srv\\s\\tool.com"},
         cannot_start_line(LAUNCH_PRODUCT, "tool", k_reason_access_denied, 5)},
        {"memory short ends the walk", "C:\\A;C:\\BB", {{"C:\\A\\tool.exe", 0x20}, {"C:\\BB\\tool.exe", 0x20}}, 0, 0,
         14 /* C:\A\tool with room for an extension */, 126, {}, cannot_start_line(LAUNCH_PRODUCT, "tool", k_reason_out_of_memory)},
        {"a created child that could not be resumed is 126 whatever the error", "C:\\B",
         {{"C:\\B\\tool.com", 0x20}}, 2, 0, 0, 126, {"C:\\B\\tool.com"},
         cannot_start_line(LAUNCH_PRODUCT, "tool", k_reason_not_found, 2)},
        {"a created child in the current folder that could not be resumed: no PATH walk", "C:\\B",
         {{".\\tool.com", 0x20}, {"C:\\B\\tool.com", 0x20}}, 2, 0, 0, 126, {".\\tool.com"},
         cannot_start_line(LAUNCH_PRODUCT, "tool", k_reason_not_found, 2)},
        {"the system short of memory at a share ends the walk", "\\\\srv\\s;C:\\B",
         {{"\\\\srv\\s\\tool.com", 0x20}, {"C:\\B\\tool.com", 0x20}}, 0, 14, 0, 126, {},
         cannot_start_line(LAUNCH_PRODUCT, "tool", k_reason_out_of_memory, 14)},
        {"no folder mark left from a share", "\\\\h\\s;C:\\B", {{"\\\\h\\s\\tool.com", 0x10}}, 0, 5, 0, 127, {},
         cannot_start_line(LAUNCH_PRODUCT, "tool", k_reason_not_found, 2)},
    };
    for (const auto& row : rows) {
        fake_script s = wait_script("launchwait.exe tool");
        s.environment = env_block({std::string("PATH=") + row.path});
        s.all_files_exist = false;
        for (const auto& f : row.files) s.files[f.first] = fake_file{f.second, 0};
        s.resume_error = row.resume_error;
        s.create_succeeds = row.create_error == 0;
        s.create_error = row.create_error;
        s.fail_allocation_size = row.failing_size;
        reset_process(s);
        EXPECT_EQ(run_process(), row.status) << row.what;
        std::vector<std::string> created;
        if (row.create_error == 0)
            for (const fake_process& p : g_fake.processes) created.push_back(p.runs);
        EXPECT_EQ(created, row.created) << row.what;
        EXPECT_EQ(std::count(g_fake.calls.begin(), g_fake.calls.end(), "TerminateProcess(0x500, 126)"),
                  row.resume_error ? 1 : 0)
            << row.what;
        EXPECT_EQ(the_line(), row.line) << row.what;
    }
}

// Nothing started: 127 for the not-found kind and the empty command, 126
// for every other kind, and exactly one line on standard error.
struct failure_row {
    const char* what;
    std::string command_line;
    std::vector<std::pair<std::string, fake_file>> files;  // GetFileAttributesA answers; "*": every other name
    os_error create_error;                                 // 0: the creation succeeds
    int status;
    std::string line;
};

const fake_file MISSING = {OS_INVALID_FILE_ATTRIBUTES, 2};
fake_file failing(os_error e) { return fake_file{OS_INVALID_FILE_ATTRIBUTES, e}; }
const fake_file FILE_ = {0x20, 0};
const fake_file FOLDER = {0x10, 0};

const std::vector<failure_row>& failure_rows() {
    static const std::vector<failure_row> rows = {
        {"not found", "launchwait.exe C:\\x\\tool.exe", {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "C:\\x\\tool.exe", k_reason_not_found, 2)},
        {"path not found", "launchwait.exe C:\\x\\tool.exe", {{"*", failing(3)}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "C:\\x\\tool.exe", k_reason_not_found, 3)},
        {"name too long", "launchwait.exe C:\\x\\tool.exe", {{"*", failing(206)}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "C:\\x\\tool.exe", k_reason_name_too_long, 206)},
        {"empty command", "launchwait.exe", {}, 0, 127, no_program_line(LAUNCH_PRODUCT)},
        {"empty quoted name", "launchwait.exe \"\" x", {}, 0, 127, no_program_line(LAUNCH_PRODUCT)},
        {"not a program", "launchwait.exe C:\\x\\bad.exe", {{"*", FILE_}}, 193, 126,
         cannot_start_line(LAUNCH_PRODUCT, "C:\\x\\bad.exe", k_reason_not_a_program, 193)},
        {"access denied", "launchwait.exe C:\\x\\tool.exe", {{"*", failing(5)}}, 0, 126,
         cannot_start_line(LAUNCH_PRODUCT, "C:\\x\\tool.exe", k_reason_access_denied, 5)},
        {"an invalid name", "launchwait.exe /?", {{"*", failing(123)}}, 0, 126,
         cannot_start_line(LAUNCH_PRODUCT, "/?", k_reason_invalid_name, 123)},
        // Windows refuses a folder with 5, Wine with 6: the reason is the same.
        {"a folder, refused with 5", "launchwait.exe dir.exe", {{"*", FOLDER}}, 5, 126,
         cannot_start_line(LAUNCH_PRODUCT, "dir.exe", k_reason_is_a_folder, 5)},
        {"a folder, refused with 6", "launchwait.exe dir.exe", {{"*", FOLDER}}, 6, 126,
         cannot_start_line(LAUNCH_PRODUCT, "dir.exe", k_reason_is_a_folder, 6)},
        {"a read-only folder (attributes 0x11)", "launchwait.exe dir.exe", {{"*", {0x11, 0}}}, 5, 126,
         cannot_start_line(LAUNCH_PRODUCT, "dir.exe", k_reason_is_a_folder, 5)},
        // The command's length fails the start before any creation: that,
        // not the folder, is the reason.
        {"a folder with a command too long", "launchwait.exe dir.exe " + std::string(32770, 'a'), {{"*", FOLDER}},
         5, 126, cannot_start_line(LAUNCH_PRODUCT, "dir.exe", k_reason_too_long)},
        // Over 65,535 bytes (the system's ANSI calls would cut it) though
        // within the units: too long too, not the folder.
        {"a folder with a command over 65,535 bytes", "launchwait.exe dir.exe " + repeat("\xE4\xB8\xAD", 21843),
         {{"*", FOLDER}}, 5, 126, cannot_start_line(LAUNCH_PRODUCT, "dir.exe", k_reason_too_long)},
        // cmd.exe reads 8,191 characters of a command at most.
        {"a batch file's command over 8,191 characters", "launchwait.exe C:\\x\\job.bat " + std::string(8180, 'a'),
         {{"*", FILE_}}, 0, 126, cannot_start_line(LAUNCH_PRODUCT, "C:\\x\\job.bat", k_reason_too_long)},
        {"quoted name without its quotes", "launchwait.exe \"C:\\My Tools\\t.exe\" a", {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "C:\\My Tools\\t.exe", k_reason_not_found, 2)},
        {"too long: no system error", "launchwait.exe t " + std::string(32770, 'a'), {{"*", FILE_}}, 0, 126,
         cannot_start_line(LAUNCH_PRODUCT, "t", k_reason_too_long)},
        // The probe of .\t.com failed with 2 before .\t.exe was found: that
        // code is not the reason the start failed.
        {"too long after a failed probe", "launchwait.exe t " + std::string(32770, 'a'),
         {{".\\t.com", MISSING}, {"*", FILE_}}, 0, 126, cannot_start_line(LAUNCH_PRODUCT, "t", k_reason_too_long)},
        // Bytes below 0x20 cannot break the line or forge one.
        {"control bytes shown as ?", std::string("launchwait.exe a\nb\r\nlaunchwait:\tx"), {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "a?b??launchwait:?x", k_reason_not_found, 2)},
        // A long name is cut at a character start (3-byte characters: 100 of
        // them fill 300 bytes) and marked.
        {"long name cut", "launchwait.exe " + repeat("\xE4\xB8\xAD", 6000), {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, repeat("\xE4\xB8\xAD", 100) + k_msg_cut, k_reason_not_found, 2)},
        {"long name cut before a character that does not fit", "launchwait.exe a" + repeat("\xE4\xB8\xAD", 6000),
         {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "a" + repeat("\xE4\xB8\xAD", 99) + k_msg_cut, k_reason_not_found, 2)},
        // 4-byte characters: 74 of them after the "a" make 297 bytes, and
        // the next would pass 300.
        {"long name of 4-byte characters cut", "launchwait.exe a" + repeat("\xF0\x9F\x98\x80", 200),
         {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, "a" + repeat("\xF0\x9F\x98\x80", 74) + k_msg_cut, k_reason_not_found, 2)},
        {"a name of 300 bytes is whole", "launchwait.exe " + std::string(300, 'n'), {{"*", MISSING}}, 0, 127,
         cannot_start_line(LAUNCH_PRODUCT, std::string(300, 'n'), k_reason_not_found, 2)},
    };
    return rows;
}

// The row's file system and creation answer, under the UTF-8 code page.
fake_script failure_script(const failure_row& row) {
    fake_script s = wait_script(row.command_line);
    s.ansi_code_page = 65001;
    s.all_files_exist = false;
    s.file_oracle = [&row](const std::string& name) {
        for (const auto& f : row.files)
            if (f.first == name || f.first == "*") return f.second;
        return MISSING;
    };
    s.create_succeeds = row.create_error == 0;
    s.create_error = row.create_error;
    return s;
}

TEST(Wait, NothingStartedStatusAndTheErrorLine) {
    for (const failure_row& row : failure_rows()) {
        reset_process(failure_script(row));
        EXPECT_EQ(run_process(), row.status) << row.what;
        ASSERT_EQ(g_fake.writes.size(), 1u) << row.what;
        EXPECT_EQ(g_fake.writes[0].first, ERR) << row.what;
        EXPECT_EQ(bytes_to_hex(g_fake.writes[0].second), bytes_to_hex(row.line)) << row.what;
        EXPECT_LT(g_fake.writes[0].second.size(), 1024u) << row.what;
    }
}

// With no usable standard error handle: the same statuses, nothing written.
TEST(Wait, NoStandardErrorWritesNothing) {
    for (const failure_row& row : failure_rows()) {
        fake_script s = failure_script(row);
        s.std_handles[2] = OS_INVALID_HANDLE;
        reset_process(s);
        EXPECT_EQ(run_process(), row.status) << row.what;
        EXPECT_TRUE(g_fake.writes.empty()) << row.what;
    }
}

// A parent that passes a handle block gives the line its slot 2, as it
// gives the child its standard error, not the process's STD_ERROR_HANDLE.
TEST(Wait, TheLineGoesToSlotTwoOfTheParentsBlock) {
    fake_script s = wait_script("launchwait.exe C:\\x\\tool.exe");
    s.all_files_exist = false;
    s.has_parent_block = true;
    s.parent_block = make_block(3, {0x01, 0x01, 0x09}, {0x10, 0x14, 0x44});
    reset_process(s);
    EXPECT_EQ(run_process(), 127);
    ASSERT_EQ(g_fake.writes.size(), 1u);
    EXPECT_EQ(g_fake.writes[0].first, 0x44u);
}

// No memory for a long tail's buffers: 126, and the reason without a name.
TEST(Wait, NoMemoryForTheTail) {
    const std::string tail(300, 't');
    fake_script s = wait_script("launchwait.exe " + tail);
    s.fail_allocation_size = 3 * (tail.size() + 1);  // the name as typed, the name, the text
    reset_process(s);
    EXPECT_EQ(run_process(), 126);
    EXPECT_EQ(the_line(), cannot_start_line(LAUNCH_PRODUCT, "", k_reason_out_of_memory));
    EXPECT_TRUE(g_fake.processes.empty());
}

// A standard error that refuses the write changes nothing else.
TEST(Wait, FailedWriteKeepsTheStatus) {
    fake_script s = wait_script("launchwait.exe C:\\x\\tool.exe");
    s.all_files_exist = false;
    s.write_fails = true;
    reset_process(s);
    EXPECT_EQ(run_process(), 127);
    EXPECT_EQ(g_fake.writes.size(), 1u);
    // thread data and the handle table remain, as at every normal end
    EXPECT_EQ(g_fake.live_blocks.size(), 2u);
}

// The launcher's own start-up failing: 125 and a line, never a message box
// (a task that runs while nobody is logged on could not dismiss it), and
// no job, no child.
TEST(Wait, StartupFailuresEndWith125AndALine) {
    struct {
        const char* what;
        std::function<void(fake_script&)> fault;
        std::string line;
    } rows[] = {
        {"no thread-local slot", [](fake_script& s) { s.tls_fails = true; },
         startup_line(LAUNCH_PRODUCT, k_startup_thread_data)},
        {"no locks", [](fake_script& s) { s.locks_fail = true; },
         startup_line(LAUNCH_PRODUCT, k_startup_locks)},
        {"no memory for the handle table",
         [](fake_script& s) { s.fail_allocation_size = HANDLE_BLOCK_SLOTS * sizeof(handle_slot); },
         startup_line(LAUNCH_PRODUCT, k_startup_handle_table)},
        {"no command line", [](fake_script& s) { s.has_command_line = false; },
         startup_line(LAUNCH_PRODUCT, k_startup_no_command_line)},
        {"no environment", [](fake_script& s) { s.has_environment = false; },
         startup_line(LAUNCH_PRODUCT, k_startup_environment)},
    };
    for (const auto& row : rows) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe");
        row.fault(s);
        reset_process(s);
        EXPECT_EQ(run_process(), 125) << row.what;
        EXPECT_TRUE(g_fake.messages.empty()) << row.what;
        EXPECT_TRUE(g_fake.processes.empty()) << row.what;
        ASSERT_EQ(g_fake.writes.size(), 1u) << row.what;
        EXPECT_EQ(g_fake.writes[0].first, ERR) << row.what;
        EXPECT_EQ(g_fake.writes[0].second, row.line) << row.what;
        EXPECT_TRUE(calls_from_job().empty()) << row.what;
    }
}

}  // namespace
