// launchwait.exe's logic: the child in a job, the wait, its status passed
// back, and the statuses and the one error line when nothing starts.
#include "launcher/child.h"
#include "launcher/entry.h"
#include "support.h"

namespace {

const os_handle ERR = 0x18;  // the fake's standard error handle

fake_script wait_script(const std::string& command_line) {
    fake_script s;
    s.command_line = command_line;
    s.all_files_exist = true;
    return s;
}

// The calls from the creation on.
std::vector<std::string> calls_from_creation() {
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& c : g_fake.calls) {
        if (c.rfind("CreateProcessA(", 0) == 0) on = true;
        if (on) out.push_back(c);
    }
    return out;
}

std::string show(const std::vector<std::string>& v) {
    std::string s;
    for (const std::string& x : v) s += "\n    " + x;
    return s;
}

TEST(Wait, ChildInAJobWaitedForAndItsStatusPassedBack) {
    for (uint32_t status : {0u, 1u, 255u, 0x7FFFFFFFu, 0xC0000005u}) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe a b");
        s.child_exit_code = status;
        reset_process(s);
        EXPECT_EQ(static_cast<uint32_t>(run_process()), status);
        const std::vector<std::string> expected = {
            "CreateProcessA(C:\\bin\\tool.exe, C:\\bin\\tool.exe a b, 0x8000004)",
            "CreateJobObjectA",
            "SetInformationJobObject(0x600, kill on close)",
            "AssignProcessToJobObject(0x600, 0x500)",
            "ResumeThread(0x504)",
            "CloseHandle(0x504)",
            "WaitForSingleObject(0x500)",
            "SetInformationJobObject(0x600, no kill)",
            "GetExitCodeProcess(0x500)",
            "CloseHandle(0x500)",
            "CloseHandle(0x600)",
            "ExitProcess(" + std::to_string(static_cast<int32_t>(status)) + ")",
        };
        EXPECT_EQ(calls_from_creation(), expected) << "status " << status << ", got:" << show(calls_from_creation());
        EXPECT_TRUE(g_fake.writes.empty());
    }
}

// Each job call failing: the child is still resumed and waited for, only
// without the tree end; a job that was made is closed before the child runs.
TEST(Wait, JobFailuresStillResumeAndWait) {
    struct {
        const char* what;
        decltype(fake_script::job) job;
        std::vector<std::string> job_calls;  // between the creation and the resume
    } rows[] = {
        {"no job", fake_script::JOB_CREATE_FAILS, {"CreateJobObjectA"}},
        {"limits refused", fake_script::JOB_LIMITS_FAIL,
         {"CreateJobObjectA", "SetInformationJobObject(0x600, kill on close)", "CloseHandle(0x600)"}},
        {"cannot join (a caller's job forbids it)", fake_script::JOB_ASSIGN_FAILS,
         {"CreateJobObjectA", "SetInformationJobObject(0x600, kill on close)",
          "AssignProcessToJobObject(0x600, 0x500)", "CloseHandle(0x600)"}},
    };
    for (const auto& row : rows) {
        fake_script s = wait_script("launchwait.exe C:\\bin\\tool.exe");
        s.job = row.job;
        s.child_exit_code = 3;
        reset_process(s);
        EXPECT_EQ(run_process(), 3) << row.what;
        std::vector<std::string> expected = {"CreateProcessA(C:\\bin\\tool.exe, C:\\bin\\tool.exe, 0x8000004)"};
        expected.insert(expected.end(), row.job_calls.begin(), row.job_calls.end());
        for (const char* c : {"ResumeThread(0x504)", "CloseHandle(0x504)", "WaitForSingleObject(0x500)",
                              "GetExitCodeProcess(0x500)", "CloseHandle(0x500)", "ExitProcess(3)"})
            expected.push_back(c);
        EXPECT_EQ(calls_from_creation(), expected) << row.what << ", got:" << show(calls_from_creation());
    }
}

// Nothing started: 127 for the not-found kind and the empty command, 126
// for every other kind, and exactly one line on standard error.
struct failure_row {
    const char* what;
    std::string command_line;
    std::vector<std::pair<std::string, os_error>> failing;  // GetFileAttributesA answers
    os_error create_error;                                   // 0: the creation succeeds
    int status;
    std::string line;
};

const std::string ALL = "*";  // every name not listed

const std::vector<failure_row>& failure_rows() {
    static const std::vector<failure_row> rows = {
        {"not found", "launchwait.exe C:\\x\\tool.exe", {{ALL, 2}}, 0, 127,
         "launchwait: cannot start C:\\x\\tool.exe: not found (system error 2)\r\n"},
        {"path not found", "launchwait.exe C:\\x\\tool.exe", {{ALL, 3}}, 0, 127,
         "launchwait: cannot start C:\\x\\tool.exe: not found (system error 3)\r\n"},
        {"empty command", "launchwait.exe", {}, 0, 127, "launchwait: no program named\r\n"},
        {"empty quoted name", "launchwait.exe \"\" x", {}, 0, 127, "launchwait: no program named\r\n"},
        {"not a program", "launchwait.exe C:\\x\\bad.exe", {}, 193, 126,
         "launchwait: cannot start C:\\x\\bad.exe: not a program (system error 193)\r\n"},
        {"access denied", "launchwait.exe C:\\x\\tool.exe", {{ALL, 5}}, 0, 126,
         "launchwait: cannot start C:\\x\\tool.exe: access denied (system error 5)\r\n"},
        {"an invalid name", "launchwait.exe C:\\x\\t?ol.exe", {{ALL, 123}}, 0, 126,
         "launchwait: cannot start C:\\x\\t?ol.exe: failed (system error 123)\r\n"},
        {"quoted name without its quotes", "launchwait.exe \"C:\\My Tools\\t.exe\" a", {{ALL, 2}}, 0, 127,
         "launchwait: cannot start C:\\My Tools\\t.exe: not found (system error 2)\r\n"},
        {"too long: no system error", "launchwait.exe t " + std::string(32770, 'a'), {}, 0, 126,
         "launchwait: cannot start t: too long\r\n"},
    };
    return rows;
}

// The row's file system and creation answer.
fake_script failure_script(const failure_row& row) {
    fake_script s = wait_script(row.command_line);
    s.all_files_exist = false;
    s.file_oracle = [&row](const std::string&) {
        for (const auto& f : row.failing)
            if (f.first == ALL) return fake_file{OS_INVALID_FILE_ATTRIBUTES, f.second};
        return fake_file{0x20, 0};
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

// No memory for a long tail's buffers: 126, and the reason without a name.
TEST(Wait, NoMemoryForTheTail) {
    fake_script s = wait_script("launchwait.exe " + std::string(300, 't'));
    reset_process(s);
    g_fake.script.fail_allocation = 5;  // after the start-up's four: the tail's buffers
    EXPECT_EQ(run_process(), 126);
    ASSERT_EQ(g_fake.writes.size(), 1u);
    EXPECT_EQ(g_fake.writes[0].second, "launchwait: cannot start: out of memory\r\n");
    EXPECT_TRUE(g_fake.processes.empty());
}

// A standard error that refuses the write changes nothing else, and the
// line's block is released.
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

}  // namespace
