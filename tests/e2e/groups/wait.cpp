// launchwait: the wait, the child's status, the tree ended with the
// launcher, what a normal end leaves running, the error line, and how a
// command interpreter waits for it.
#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cases.h"

namespace {

// When a process was created, as a number that grows; 0 when unknown.
ULONGLONG created_at(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    FILETIME created, ended, kernel, user;
    ULONGLONG t = 0;
    if (h && GetProcessTimes(h, &created, &ended, &kernel, &user))
        t = static_cast<ULONGLONG>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
    if (h) CloseHandle(h);
    return t;
}

// The descendants of `root` that run now, by process id; `names` gets
// their image names, a platform's desktop in parentheses. A process whose
// recorded parent id is a tree member's counts only if it was created
// after that member: ids are reused, and a process outlives its parent
// with the parent's old id (Wine reuses them within seconds).
std::vector<DWORD> process_tree(DWORD root, std::string* names) {
    struct entry {
        DWORD pid, parent;
        std::string name;
    };
    std::vector<entry> all;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        all.push_back({e.th32ProcessID, e.th32ParentProcessID, e.szExeFile});
    CloseHandle(snap);
    std::vector<DWORD> tree = {root};
    for (size_t i = 0; i < tree.size(); i++)
        for (const entry& p : all)
            if (p.parent == tree[i] && p.pid != root && std::find(tree.begin(), tree.end(), p.pid) == tree.end() &&
                created_at(p.pid) >= created_at(tree[i])) {
                // A desktop a console host started is the platform's, not
                // the tree's (see DESKTOP_IN_THE_JOB): neither it nor what
                // it starts is counted.
                if (lstrcmpiA(p.name.c_str(), "explorer.exe") == 0) {
                    *names += "(" + p.name + ") ";
                    continue;
                }
                tree.push_back(p.pid);
                *names += p.name + " ";
            }
    tree.erase(tree.begin());
    return tree;
}

// The process id a reporter wrote into `path`, waiting up to 10 s for it.
DWORD wait_for_ready(const std::string& path) {
    for (int i = 0; i < 200; i++) {
        std::string text;
        if (read_file(path, &text) && !text.empty()) return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
        Sleep(50);
    }
    return 0;
}

std::string hex32(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(v));
    return buf;
}

struct pipe_reader {
    HANDLE read_end;
    std::string got;
};

DWORD WINAPI read_all(void* p) {
    pipe_reader* r = static_cast<pipe_reader*>(p);
    r->got = read_pipe(r->read_end);
    return 0;
}

void wait_statuses() {
    // The child's status, all 32 bits.
    // 259 (STILL_ACTIVE) is a status like any other once the child has ended.
    for (DWORD status : {0ul, 1ul, 3ul, 255ul, 259ul, 0x7FFFFFFFul, 0xC0000005ul}) {
        case_dir c = make_case("wait", "status-" + hex32(status));
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + c.reporter;
        req.directory = c.dir;
        req.set_env.push_back({"REPORTER_EXIT", std::to_string(status)});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::string where = "wait/status " + hex32(status);
        check_true(where, "child ran and reported", r.has_report);
        check_bytes(where, "launcher's status", hex32(status), hex32(r.launcher_exit));
    }
    {
        // The launcher ends after its child, which sleeps 1 s first.
        case_dir c = make_case("wait", "ends-after-child");
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + c.reporter;
        req.directory = c.dir;
        req.set_env.push_back({"REPORTER_SLEEP", "1000"});
        DWORD t0 = GetTickCount();
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        DWORD took = GetTickCount() - t0;
        const std::string where = "wait/ends-after-child";
        DWORD child = static_cast<DWORD>(std::strtoul(r.report["pid"].c_str(), nullptr, 10));
        auto at = [&](DWORD pid) {
            return std::find(r.exit_order.begin(), r.exit_order.end(), pid) - r.exit_order.begin();
        };
        check_true(where, "child ran and reported", r.has_report && child != 0);
        check_true(where, "the child's end, then the launcher's", at(child) < at(r.launcher_pid) &&
                   at(r.launcher_pid) < static_cast<long>(r.exit_order.size()),
                   "child " + std::to_string(at(child)) + ", launcher " + std::to_string(at(r.launcher_pid)));
        check_true(where, "took at least the child's second", took >= 1000, std::to_string(took) + " ms");
        say_f("wait/ends-after-child: %lu ms\n", took);
    }
    {
        // 200,000 bytes of output through a pipe, read until it closes.
        case_dir c = make_case("wait", "output-through-a-pipe");
        HANDLE read_end, write_end;
        make_pipe(&read_end, &write_end);
        HANDLE nul = open_nul();
        pipe_reader reader = {read_end, ""};
        HANDLE thread = CreateThread(nullptr, 0, read_all, &reader, 0, nullptr);
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + c.reporter;
        req.directory = c.dir;
        give_std(&req, nul, write_end, nul);
        req.set_env.push_back({"REPORTER_OUTPUT", "200000"});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        CloseHandle(write_end);
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);
        CloseHandle(read_end);
        CloseHandle(nul);
        std::string want;
        for (int i = 0; i < 200000; i++) want += static_cast<char>('a' + i % 26);
        check_true("wait/output-through-a-pipe", "launcher status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
        check_true("wait/output-through-a-pipe", "200,000 bytes arrived whole", reader.got == want,
                   std::to_string(reader.got.size()) + " bytes");
    }
}

// launchwait is a GUI program, and a command interpreter waits for one only
// in some cases. A batch file waits for it, and so does `start "" /wait`
// typed at a prompt: both then find the program's status in %ERRORLEVEL%.
// The prompt is cmd.exe reading its commands from standard input. Typed
// there without start /wait, launchwait is not waited for: what %ERRORLEVEL%
// then holds is shown, not checked (it is the interpreter's doing).
void wait_from_cmd() {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    std::string cmd = join_path(std::string(system, n), "cmd.exe");
    struct row {
        const char* name;
        const char* batch;   // job.cmd's text, run as "cmd.exe /c job.cmd"; or
        const char* typed;   // what is typed at the prompt
        const char* want;    // the line %ERRORLEVEL% gives; null: shown only
    };
    const row rows[] = {
        {"batch-file", "@\"%L\" %R\r\n@echo status %ERRORLEVEL%\r\n", nullptr, "status 3"},
        {"prompt-start-wait", nullptr, "start \"\" /wait \"%L\" %R\r\necho status %ERRORLEVEL%\r\nexit\r\n",
         "status 3"},
        {"prompt-start-wait-not-found", nullptr,
         "start \"\" /wait \"%L\" no-such-program\r\necho status %ERRORLEVEL%\r\nexit\r\n", "status 127"},
        {"prompt-typed", nullptr, "\"%L\" %R\r\necho status %ERRORLEVEL%\r\nexit\r\n", nullptr},
    };
    for (const row& w : rows) {
        case_dir c = make_case("wait", std::string("cmd-") + w.name);
        std::string where = std::string("wait/cmd ") + w.name;
        std::string input_path = join_path(c.dir, "input.txt"), output_path = join_path(c.dir, "output.txt");
        write_file(input_path, w.typed ? expand(w.typed, g_launcher, c.reporter) : "");
        if (w.batch) write_file(join_path(c.dir, "job.cmd"), expand(w.batch, g_launcher, c.reporter));
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE in = CreateFileA(input_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
        note_made(output_path);
        HANDLE out = CreateFileA(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                 CREATE_ALWAYS, 0, nullptr);
        launch_request req;
        req.launcher = cmd;
        req.command_line = w.batch ? "cmd.exe /c job.cmd" : "cmd.exe";
        req.directory = c.dir;
        give_std(&req, in, out, out);
        // The child ends a second after it started, with 3: an interpreter
        // that did not wait has long read another status.
        req.set_env.push_back({"REPORTER_EXIT", "3"});
        req.set_env.push_back({"REPORTER_SLEEP", "1000"});
        bool found = std::string(w.typed ? w.typed : "").find("no-such") == std::string::npos;
        req.child_expected = found;
        launch_result r = run_launch(req, c.report);
        CloseHandle(in);
        CloseHandle(out);
        std::string output, status;
        read_file(output_path, &output);
        // The line "status N", at a line's start or after the prompt's ">"
        // (an echo of the command reads "echo status ...").
        size_t at = 0;
        while ((at = output.find("status ", at)) != std::string::npos) {
            size_t end = output.find_first_not_of("0123456789", at + 7);
            if ((at == 0 || output[at - 1] == '\n' || output[at - 1] == '>') && end > at + 7 &&
                (end == output.size() || output[end] == '\r' || output[end] == '\n'))
                status = output.substr(at, end - at);
            at += 7;
        }
        check_true(where, "cmd.exe and its tree ended", r.started && !r.timed_out);
        if (w.want) {
            check_bytes(where, "%ERRORLEVEL% after launchwait", w.want, status);
        } else {
            check_true(where, "the program ran", r.has_report);
            note(where + ": a prompt does not wait for launchwait without start /wait; its %ERRORLEVEL% showed '" +
                 status + "' (the program ends with 3 a second after it starts; shown, no fault)");
        }
        if (w.want) check_true(where, found ? "the program ran" : "nothing ran", r.has_report == found);
    }
}

// Ending the launcher while its child, a batch file, runs a console program
// that waits: within 2 s no process of the tree is left. With the rig's own
// job around the launcher (as a test rig or Task Scheduler has one) and
// without.
void wait_stop() {
    for (bool caller_job : {true, false}) {
        std::string name = caller_job ? "stop-in-a-caller-job" : "stop-without-a-job";
        case_dir c = make_case("wait", name);
        std::string ready = join_path(c.dir, "ready.txt");
        DeleteFileA(ready.c_str());
        std::string event = "launch-e2e-never-" + std::to_string(GetCurrentProcessId()) + name;
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
        place(c, {"run.bat", BAT});
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + join_path(c.dir, "run.bat") + " x";
        req.directory = c.dir;
        req.set_env.push_back({"REPORTER_READY_FILE", ready});
        req.set_env.push_back({"REPORTER_WAIT_EVENT", event});
        req.set_env.push_back({"LAUNCH_REPORT", c.report});
        PROCESS_INFORMATION pi;
        const std::string where = "wait/" + name;
        if (!start_suspended(req, &pi)) {
            check_true(where, "launcher started", false);
            continue;
        }
        HANDLE job = nullptr;
        if (caller_job) {
            job = CreateJobObjectA(nullptr, nullptr);
            AssignProcessToJobObject(job, pi.hProcess);
        }
        ResumeThread(pi.hThread);
        DWORD waiter = wait_for_ready(ready);
        std::string names;
        std::vector<DWORD> tree = process_tree(pi.dwProcessId, &names);
        std::vector<HANDLE> handles;
        for (DWORD pid : tree) {
            HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid);
            if (h) handles.push_back(h);
        }
        bool waiter_in_tree = std::find(tree.begin(), tree.end(), waiter) != tree.end();
        DWORD t0 = GetTickCount();
        TerminateProcess(pi.hProcess, 1);
        DWORD left = handles.empty() ? WAIT_OBJECT_0
                                     : WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 2000);
        DWORD took = GetTickCount() - t0;
        int running = 0;
        for (HANDLE h : handles) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
                running++;
                TerminateProcess(h, 99);
            }
            CloseHandle(h);
        }
        note(where + ": " + std::to_string(tree.size()) + " processes below the launcher (" + names +
             "), all gone " + std::to_string(took) + " ms after it was ended");
        check_true(where, "the batch file's program ran", waiter != 0 && waiter_in_tree, std::to_string(waiter));
        check_true(where, "the tree held the interpreter and the program", tree.size() >= 2, std::to_string(tree.size()));
        check_true(where, "no process of the tree left after 2 s", left != WAIT_TIMEOUT && running == 0,
                   std::to_string(running) + " still running");
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        if (job) CloseHandle(job);
        CloseHandle(never);
    }
}

// A child that starts a program in the background and ends: the launcher
// ends with the child's status, and the background program still runs.
void wait_normal_end() {
    case_dir c = make_case("wait", "background-program-keeps-running");
    std::string ready = join_path(c.dir, "background.txt");
    DeleteFileA(ready.c_str());
    std::string event = "launch-e2e-background-" + std::to_string(GetCurrentProcessId());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launchwait.exe " + c.reporter;
    req.directory = c.dir;
    req.set_env.push_back({"REPORTER_SPAWN", "1"});
    req.set_env.push_back({"REPORTER_SPAWN_READY", ready});
    req.set_env.push_back({"REPORTER_SPAWN_EVENT", event});
    req.set_env.push_back({"REPORTER_EXIT", "5"});
    req.set_env.push_back({"LAUNCH_REPORT", c.report});
    PROCESS_INFORMATION pi;
    const std::string where = "wait/background-program-keeps-running";
    if (!start_suspended(req, &pi)) {
        check_true(where, "launcher started", false);
        return;
    }
    ResumeThread(pi.hThread);
    bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    DWORD background = wait_for_ready(ready);
    HANDLE h = background ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, background) : nullptr;
    Sleep(300);  // time for a job's kill to land, had there been one
    bool alive = h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    check_true(where, "launcher ended", ended);
    check_true(where, "launcher status: the child's 5", status == 5, std::to_string(status));
    check_true(where, "the background program still runs after the launcher ended", alive,
               "pid " + std::to_string(background));
    if (h) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    SetEvent(hold);
    CloseHandle(hold);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// A program in the tree that asks to leave the job (CREATE_BREAKAWAY_FROM_JOB)
// may: ending the launcher ends its child but not that program.
void wait_breakaway() {
    case_dir c = make_case("wait", "breakaway-program-outlives-the-stop");
    std::string ready = join_path(c.dir, "ready.txt"), background_ready = join_path(c.dir, "background.txt");
    DeleteFileA(ready.c_str());
    DeleteFileA(background_ready.c_str());
    std::string tag = std::to_string(GetCurrentProcessId());
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, ("launch-e2e-never-breakaway-" + tag).c_str());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, ("launch-e2e-breakaway-" + tag).c_str());
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launchwait.exe " + c.reporter;
    req.directory = c.dir;
    req.set_env.push_back({"REPORTER_SPAWN", "1"});
    req.set_env.push_back({"REPORTER_SPAWN_FLAGS", "0x01000000"});
    req.set_env.push_back({"REPORTER_SPAWN_READY", background_ready});
    req.set_env.push_back({"REPORTER_SPAWN_EVENT", "launch-e2e-breakaway-" + tag});
    req.set_env.push_back({"REPORTER_READY_FILE", ready});
    req.set_env.push_back({"REPORTER_WAIT_EVENT", "launch-e2e-never-breakaway-" + tag});
    const std::string where = "wait/breakaway-program-outlives-the-stop";
    PROCESS_INFORMATION pi;
    if (!start_suspended(req, &pi)) {
        check_true(where, "launcher started", false);
        return;
    }
    ResumeThread(pi.hThread);
    DWORD child = wait_for_ready(ready), background = wait_for_ready(background_ready);
    HANDLE child_h = child ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, child) : nullptr;
    HANDLE background_h = background ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, background) : nullptr;
    check_true(where, "the child ran and started the program outside the job", child_h && background_h,
               "child " + std::to_string(child) + ", program " + std::to_string(background));
    TerminateProcess(pi.hProcess, 1);
    bool child_gone = child_h && WaitForSingleObject(child_h, 2000) == WAIT_OBJECT_0;
    Sleep(300);  // time for a job's kill to land, had the program been in it
    bool alive = background_h && WaitForSingleObject(background_h, 0) == WAIT_TIMEOUT;
    check_true(where, "the child ended with the launcher", child_gone);
    check_true(where, "the program outside the job still runs", alive);
    for (HANDLE h : {child_h, background_h}) {
        if (!h) continue;
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    SetEvent(hold);
    CloseHandle(hold);
    CloseHandle(never);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// Nothing started: 127 or 126 and one line on standard error, written in
// one piece to a 4,096-byte pipe that is read only after the launcher has
// ended; with no standard error handle the same status and nothing
// anywhere.
void wait_failures() {
    const std::string long_name(20000, 'n'), product = g_exe->product;
    struct {
        const char* name;
        std::string tail;   // %D: the case directory
        const char* place;  // a text file "x.exe" or a folder "dir.exe" is put there
        DWORD status;
        std::string line;   // %D: the case directory
    } rows[] = {
        {"not-found", "%D\\missing.exe a", nullptr, 127,
         cannot_start_line(product, "%D\\missing.exe", k_reason_not_found, 2)},
        {"not-a-program", "%D\\x.exe a", "x.exe", 126, cannot_start_line(product, "%D\\x.exe", k_reason_not_a_program, 193)},
        {"a-folder", "dir.exe a", "dir.exe", 126,
         cannot_start_line(product, "dir.exe", k_reason_is_a_folder, std::atol(accepted(FOLDER_STARTED)))},
        {"an-option", "/? x", nullptr, 126, cannot_start_line(product, "/?", k_reason_invalid_name, 123)},
        {"empty-command", "", nullptr, 127, no_program_line(product)},
        {"a-20000-byte-name", long_name + " x", nullptr, 127,
         cannot_start_line(product, long_name.substr(0, k_name_shown) + k_msg_cut, k_reason_name_too_long, 206)},
    };
    for (auto& row : rows) {
        for (bool with_stderr : {true, false}) {
            case_dir c = make_case("wait", std::string(row.name) + (with_stderr ? "" : "-no-stderr"));
            auto fill = [&](const std::string& s) {
                std::string out;
                for (size_t i = 0; i < s.size(); i++) {
                    if (s.compare(i, 2, "%D") == 0) {
                        out += c.dir;
                        i++;
                    } else {
                        out += s[i];
                    }
                }
                return out;
            };
            if (row.place && std::string(row.place) == "x.exe")
                write_file(join_path(c.dir, "x.exe"), "this is no program\r\n");
            if (row.place && std::string(row.place) == "dir.exe") make_directory(join_path(c.dir, "dir.exe"));
            SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
            HANDLE err_read, err_write, out_read, out_write;
            CreatePipe(&err_read, &err_write, &sa, 4096);
            SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
            make_pipe(&out_read, &out_write);
            HANDLE nul = open_nul();
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = "launchwait.exe " + fill(row.tail);
            req.directory = c.dir;
            give_std(&req, nul, out_write, with_stderr ? err_write : nullptr);
            launch_result r = run_launch(req, c.report);
            CloseHandle(err_write);
            CloseHandle(out_write);
            std::string err = read_pipe(err_read), out = read_pipe(out_read);
            CloseHandle(err_read);
            CloseHandle(out_read);
            CloseHandle(nul);
            std::string where = std::string("wait/") + row.name + (with_stderr ? "" : ", no standard error");
            check_true(where, "launcher ended by itself", r.started && !r.timed_out);
            check_true(where, "launcher status " + std::to_string(row.status), r.launcher_exit == row.status,
                       std::to_string(r.launcher_exit));
            check_true(where, "nothing started", r.processes == 1 && !r.has_report, std::to_string(r.processes));
            check_bytes(where, "standard error", with_stderr ? fill(row.line) : "", err);
            check_bytes(where, "standard output", "", out);
        }
    }
}

}  // namespace

int wait_group() {
    wait_statuses();
    wait_from_cmd();
    wait_stop();
    wait_normal_end();
    wait_breakaway();
    wait_failures();
    return 0;
}
