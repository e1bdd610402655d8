// Launching under a job object and reading what the child reported.
#include "rig.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// When set, a job that create_launcher puts each launcher into, besides the job run_launch makes
// for the single run.
HANDLE g_all_launches = nullptr;
// A handshake between two threads: g_stopping asks the launching thread to halt, and g_parked
// answers that it has halted in park_if_stopping.
volatile LONG g_stopping = 0, g_parked = 0;

bool end_job(HANDLE job, UINT status, DWORD ms) {
    // The call ends the processes the job holds at that moment: one that a
    // program in it was creating meanwhile can run after it (seen under
    // Wine: a case's program still running after a stop). The job is ended
    // again until it holds none.
    for (DWORD waited = 0;; waited += 20) {
        TerminateJobObject(job, status);
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
        if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
            return false;
        if (info.ActiveProcesses == 0) return true;
        if (waited >= ms) return false;
        Sleep(20);
    }
}

void park_if_stopping() {
    // The stop (on another thread) removes the work folder and ends the
    // process; nothing here may make files or processes meanwhile.
    if (!g_stopping) return;
    // Set before the sleep, because this thread never gets past the next line and could not report
    // afterwards.
    InterlockedExchange(&g_parked, 1);
    Sleep(INFINITE);
}

namespace {

enum process_role { UNKNOWN = -1, PROGRAM, CONSOLE_HOST, DESKTOP };

// Known by the image's name. A process just created has none yet under
// Wine (the query fails with error 6 until it has started), so the rig
// asks again later, through a handle it keeps.
process_role role_of(HANDLE process) {
    char path[MAX_PATH * 2];
    DWORD n = sizeof path;
    if (!process || !QueryFullProcessImageNameA(process, 0, path, &n)) return UNKNOWN;
    const char* name = path;
    for (const char* p = path; *p; p++)
        if (*p == '\\' || *p == '/') name = p + 1;
    if (lstrcmpiA(name, "conhost.exe") == 0) return CONSOLE_HOST;
    if (lstrcmpiA(name, "explorer.exe") == 0) return DESKTOP;
    return PROGRAM;
}

// One process seen in the job. The entry owns its handle, which count() closes. The handle is null
// for the launcher, whose role is known from the start and whose handle run_launch keeps, and when
// OpenProcess failed, which leaves the role UNKNOWN.
struct job_process {
    HANDLE handle;
    process_role role;
};

// The role, asked again while unknown; a process whose image cannot be
// read counts as a program: the platform's own live as long as their
// clients or longer, and waiting for a program is never wrong.
process_role settle(job_process* p) {
    // Only a real answer is stored. The PROGRAM returned for an unknown role is not, so a later
    // call can still recognise a console host.
    if (p->role == UNKNOWN) p->role = role_of(p->handle);
    return p->role == UNKNOWN ? PROGRAM : p->role;
}

// Adds the process to the total of its role and closes its handle, so it may run only once per
// entry: run_launch erases the entry right after, or has no more use for the map.
void count(launch_result* r, job_process* p) {
    process_role role = settle(p);
    (role == CONSOLE_HOST ? r->console_hosts : role == DESKTOP ? r->desktops : r->processes)++;
    if (p->handle) CloseHandle(p->handle);
}

// The rig's environment with the request's changes, as a block: ANSI, or
// UTF-8 for a wide start. Read as UTF-16 (the ANSI call is documented to
// give OEM characters), sorted by name as Windows asks of a block.
std::string environment_block(const launch_request& r) {
    std::vector<std::string> entries;
    WCHAR* env = GetEnvironmentStringsW();
    for (const WCHAR* e = env; *e; e += lstrlenW(e) + 1) {
        if (r.wide) {
            entries.push_back(from_wide(e));
            continue;
        }
        int n = WideCharToMultiByte(CP_ACP, 0, e, -1, nullptr, 0, nullptr, nullptr);
        std::string a(static_cast<size_t>(n > 0 ? n : 1), '\0');
        if (n > 0) WideCharToMultiByte(CP_ACP, 0, e, -1, &a[0], n, nullptr, nullptr);
        a.resize(a.size() - 1);
        entries.push_back(a);
    }
    FreeEnvironmentStringsW(env);
    auto name_of = [](const std::string& e) {
        size_t eq = e.find('=', 1);
        return eq == std::string::npos ? e : e.substr(0, eq);
    };
    auto same = [](const std::string& a, const std::string& b) {
        return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
    };
    auto drop = [&](const std::string& name) {
        std::vector<std::string> kept;
        for (const std::string& e : entries)
            if (!same(name_of(e), name)) kept.push_back(e);
        entries.swap(kept);
    };
    for (const std::string& name : r.unset_env) drop(name);
    for (const auto& kv : r.set_env) {
        // A file the reporter writes where the case says.
        const std::string& n = kv.first;
        if (n == "LAUNCH_REPORT" || (n.size() > 5 && n.compare(n.size() - 5, 5, "_FILE") == 0) ||
            n == "REPORTER_SPAWN_READY")
            r.wide ? note_made_u(kv.second) : note_made(kv.second);
        drop(kv.first);
        entries.push_back(kv.first + "=" + kv.second);
    }
    // Case-insensitive, in code order ("=C:" entries first, as Windows keeps them).
    auto upper = [](std::string n) {
        for (char& c : n)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        return n;
    };
    std::stable_sort(entries.begin(), entries.end(), [&](const std::string& a, const std::string& b) {
        std::string x = upper(name_of(a)), y = upper(name_of(b));
        return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), [](char p, char q) {
            return static_cast<unsigned char>(p) < static_cast<unsigned char>(q);
        });
    });
    std::string block;
    for (const std::string& e : entries) block += e + '\0';
    return block + '\0';
}

// Each line is a key, a space and the value in hex, so values may hold spaces, newlines and zeros:
// "fds_written 7979" stores "yy" under fds_written. A line without a space is skipped, and a
// repeated key keeps its last value.
void parse_report(const std::string& text, launch_result* result) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        size_t sp = line.find(' ');
        if (sp != std::string::npos) result->report[line.substr(0, sp)] = from_hex(line.substr(sp + 1));
        pos = end + 1;
    }
}

// Creates the launcher of `req` suspended, with `env` (ANSI or, for a wide
// start, UTF-8) as its environment block.
bool create_launcher(const launch_request& req, std::string env, PROCESS_INFORMATION* out) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    if (req.use_std) {
        si.dwFlags = STARTF_USESTDHANDLES;
        si.hStdInput = req.std_in;
        si.hStdOutput = req.std_out;
        si.hStdError = req.std_err;
    }
    if (req.give_block) {
        si.cbReserved2 = static_cast<WORD>(req.block_size >= 0 ? req.block_size : static_cast<int>(req.block.size()));
        si.lpReserved2 = req.block.empty() ? nullptr : const_cast<LPBYTE>(req.block.data());
    }
    PROCESS_INFORMATION& pi = *out;
    std::vector<char> command(req.command_line.begin(), req.command_line.end());
    command.push_back(0);
    // Under a heavily loaded Wine the rig's own start of the launcher has
    // failed once with error 1359 (internal error): tried up to three times.
    // The launcher does nothing before it runs, so a retry changes no case.
    park_if_stopping();
    BOOL created = FALSE;
    for (int attempt = 0; attempt < 3 && !created; attempt++) {
        if (attempt) {
            note("note: the system could not start " + req.launcher + " (error " + std::to_string(GetLastError()) +
                 "); started it again");
            Sleep(200);
        }
        if (req.wide) {
            std::wstring launcher = to_wide(req.launcher), line = to_wide(req.command_line);
            std::wstring directory = to_wide(req.directory), wenv = to_wide(env);
            line.push_back(0);
            STARTUPINFOW siw = {};
            siw.cb = sizeof siw;
            siw.dwFlags = si.dwFlags;
            siw.hStdInput = si.hStdInput;
            siw.hStdOutput = si.hStdOutput;
            siw.hStdError = si.hStdError;
            siw.cbReserved2 = si.cbReserved2;
            siw.lpReserved2 = si.lpReserved2;
            created = CreateProcessW(launcher.c_str(), &line[0], nullptr, nullptr, TRUE,
                                     CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | req.creation_flags, &wenv[0],
                                     req.directory.empty() ? nullptr : directory.c_str(), &siw, &pi);
        } else {
            created = CreateProcessA(req.launcher.c_str(), command.data(), nullptr, nullptr, TRUE,
                                     CREATE_SUSPENDED | req.creation_flags, &env[0],
                                     req.directory.empty() ? nullptr : req.directory.c_str(), &si, &pi);
        }
    }
    if (!created) say_f("cannot start %s: error %lu\n", req.launcher.c_str(), GetLastError());
    if (created && g_all_launches) AssignProcessToJobObject(g_all_launches, pi.hProcess);
    return created != FALSE;
}

}  // namespace

// Adds no LAUNCH_REPORT and no job for the run, and does not wait: on success the caller has to
// resume the thread and close both handles in pi.
bool start_suspended(const launch_request& r, PROCESS_INFORMATION* pi) {
    return create_launcher(r, environment_block(r), pi);
}

launch_result run_launch(const launch_request& r, const std::string& report_path) {
    launch_result result;
    DeleteFileA(report_path.c_str());
    launch_request req = r;
    req.set_env.push_back({"LAUNCH_REPORT", report_path});
    HANDLE hold = nullptr;
    if (!req.hold_event.empty()) {
        hold = CreateEventA(nullptr, TRUE, FALSE, req.hold_event.c_str());
        req.set_env.push_back({"REPORTER_WAIT_EVENT", req.hold_event});
    }
    std::string env = environment_block(req);
    // Standard error through a pipe the rig reads after the run; it holds
    // far more than one line, so the launcher never waits on it.
    HANDLE err_read = nullptr, err_write = nullptr;
    if (!req.use_std && !req.child_expected) {
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        CreatePipe(&err_read, &err_write, &sa, 65536);
        SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
        give_std(&req, GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE), err_write);
    }
    g_totals.launches++;

    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT assoc = {reinterpret_cast<PVOID>(1), port};
    SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &assoc, sizeof assoc);

    PROCESS_INFORMATION pi;
    BOOL created = create_launcher(req, env, &pi);
    if (err_write) CloseHandle(err_write);
    if (!created) {
        if (err_read) CloseHandle(err_read);
        CloseHandle(job);
        CloseHandle(port);
        if (hold) CloseHandle(hold);
        return result;
    }
    result.started = true;
    result.launcher_pid = pi.dwProcessId;
    AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);

    if (hold) {
        // The launcher must end while its child still waits for us.
        result.launcher_ended_first = WaitForSingleObject(pi.hProcess, req.hold_ms) == WAIT_OBJECT_0;
        SetEvent(hold);
    }

    // The tree has ended when every program in the job has: the launcher
    // is one from the start, each new process by its image.
    std::map<DWORD, job_process> live = {{pi.dwProcessId, {nullptr, PROGRAM}}};
    auto programs_left = [&] {
        for (auto& p : live)
            if (settle(&p.second) == PROGRAM) return true;
        return false;
    };
    bool platform_left = false;
    DWORD deadline = GetTickCount() + req.timeout_ms;
    for (;;) {
        DWORD left = deadline - GetTickCount();
        if (static_cast<int>(left) <= 0) {
            result.timed_out = true;
            break;
        }
        DWORD message;
        ULONG_PTR key;
        LPOVERLAPPED data;
        if (!GetQueuedCompletionStatus(port, &message, &key, &data, left)) {
            result.timed_out = true;
            break;
        }
        DWORD pid = static_cast<DWORD>(reinterpret_cast<uintptr_t>(data));
        if (message == JOB_OBJECT_MSG_NEW_PROCESS && !live.count(pid))
            live[pid] = {OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid), UNKNOWN};
        if (message == JOB_OBJECT_MSG_EXIT_PROCESS || message == JOB_OBJECT_MSG_ABNORMAL_EXIT_PROCESS) {
            result.exit_order.push_back(pid);
            auto p = live.find(pid);
            if (p != live.end()) {
                count(&result, &p->second);
                live.erase(p);
            }
            if (!programs_left()) {
                platform_left = !live.empty();
                break;
            }
        }
        if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) break;
    }
    // Termination is not instant: what was ended still holds its case's
    // folder (its current directory, its image) for a moment.
    if (result.timed_out || platform_left) end_job(job, result.timed_out ? 99 : 0, 5000);
    for (auto& p : live) count(&result, &p.second);
    WaitForSingleObject(pi.hProcess, 5000);
    GetExitCodeProcess(pi.hProcess, &result.launcher_exit);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(job);
    CloseHandle(port);
    if (hold) CloseHandle(hold);

    if (err_read) {
        // Every writer has ended with the job: the read ends at end of file.
        result.std_err = read_pipe(err_read);
        CloseHandle(err_read);
    }

    std::string text;
    if (read_file(report_path, &text)) {
        result.has_report = true;
        parse_report(text, &result);
    }
    if (r.child_expected && !r.second_try && !result.has_report && !result.timed_out) {
        g_totals.second_tries++;
        note("note: the program started reported nothing (" + std::to_string(result.processes) +
             " processes, launcher status " + std::to_string(result.launcher_exit) +
             "); running the case once more: " + r.command_line.substr(0, 44));
        launch_request again = r;
        again.second_try = true;
        return run_launch(again, report_path);
    }
    return result;
}

// Blocks until each write end is closed, in the rig and in every process that inherited one;
// ReadFile then fails and the loop ends. A write of zero bytes ends it too.
std::string read_pipe(HANDLE read_end) {
    std::string got;
    char buf[256];
    DWORD n;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n) got.append(buf, n);
    return got;
}
