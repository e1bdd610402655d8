// Launching under a job object and reading what the child reported.
#include "rig.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "own_folder.h"

check_totals g_totals;
std::FILE* g_failure_copy = nullptr;
HANDLE g_all_launches = nullptr;
volatile LONG g_stopping = 0, g_parked = 0;

void park_if_stopping() {
    // The stop (on another thread) removes the work folder and ends the
    // process; nothing here may make files or processes meanwhile.
    if (!g_stopping) return;
    InterlockedExchange(&g_parked, 1);
    Sleep(INFINITE);
}

// Every difference between Windows, Wine 8 and Wine 10 that a check meets,
// written once: the checks ask this table what to accept. Where Windows is
// documented, the Windows column is what the check expects there.
const platform_difference k_platform_differences[] = {
    {CONSOLE_HOST_OF_A_WINDOWED_CONSOLE,
     "console hosts in the job of a console child given a console with a window (launch.exe)",
     {"one: since Windows 8 conhost.exe is started by the console's first process, in its job",
      "none: Wine 8 serves such a console without a host process",
      "one: conhost.exe --server, not headless, as on Windows"},
     {"1", "0", "1"},
     "the host belongs to the platform, not to the tree: it is counted apart and not waited for"},
    {CONSOLE_HOST_OF_A_WINDOWLESS_CONSOLE,
     "console hosts in the job of a console child given a console without a window (launchw, launchwait)",
     {"one: conhost.exe, headless", "one: conhost.exe, headless", "one: conhost.exe, headless"},
     {"1", "1", "1"},
     "the same on all three; listed beside the windowed row it differs from"},
    {DESKTOP_IN_THE_JOB,
     "desktop processes started inside the case's job",
     {"none: the desktop runs from logon, outside every job",
      "none seen",
      "explorer.exe /desktop, started by a console host when no desktop runs (the desktop ends about "
      "1 s after the prefix's last program); it lives until its job is ended"},
     {"0", "0", "*"},
     "Windows starts none; the rig ends the job once only the platform's own processes are left "
     "(waiting for the job to empty timed out after 20 s under Wine 10)"},
    {FOLDER_STARTED,
     "the system error of CreateProcessA given a folder",
     {"5 (access denied)", "6 (invalid handle)", "6 (invalid handle)"},
     {"5", "6", "6"},
     "launchwait's line carries the number; the reason, \"is a folder\", is the same everywhere"},
    {CP932_UNMAPPED_PAIRS,
     "bytes of code page 932 that change between CreateProcessA and the child's GetCommandLineA",
     {"not measured here: the check shows them and requires 0x01..0x80 unchanged",
      "the unmapped pairs 85 86, EA EB, EC ED, FC FD become 81 45; EE EF becomes FA 40",
      "as Wine 8"},
     {"*", "\x85\x86\xEA\xEB\xEC\xED\xEE\xEF\xFC\xFD", "\x85\x86\xEA\xEB\xEC\xED\xEE\xEF\xFC\xFD"},
     "the conversion table is the platform's"},
    {STANDARD_HANDLES_OF_A_NEW_WINDOWED_CONSOLE,
     "which standard handles of a console child of launch.exe are consoles, when the launcher had none to pass",
     {"all three: the system gives a console program its console's handles where none were given",
      "none: GetStdHandle gives null handles (also with a display)",
      "all three with a display, as the kit runs; none without one"},
     {"yyy", "nnn", "yyy"},
     "the launcher passes nothing then; what the child has is the system's"},
    {OWN_FOLDER_ACCESS,
     "the access list read back of the check's work folder, made with one entry: all access for its user",
     {"as made: protected from the parent's entries, one entry",
      "one made from the Unix mode: the system's entry, the user's, and no entry for everyone",
      "as Wine 8"},
     {k_own_folder_on_windows, k_own_folder_under_wine, k_own_folder_under_wine},
     "Wine keeps no access list of a file; a folder made without one also reads \"allow other some\" there"},
};
const size_t k_platform_difference_count = sizeof k_platform_differences / sizeof k_platform_differences[0];

const char* wine_version() {
    typedef const char*(__cdecl * version_fn)();
    version_fn f = reinterpret_cast<version_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
    return f ? f() : nullptr;
}

platform_kind running_on() {
    const char* v = wine_version();
    if (!v) return ON_WINDOWS;
    return std::atoi(v) >= 10 ? ON_WINE_10 : ON_WINE_8;
}

const char* accepted(difference_id id) {
    for (const platform_difference& d : k_platform_differences)
        if (d.id == id) return d.accepted[running_on()];
    return "*";
}

std::string wrapped(const std::string& lead, const std::string& text, size_t indent) {
    std::string out = lead, word;
    size_t column = lead.size();
    auto put = [&] {
        if (word.empty()) return;
        if (column + 1 + word.size() > 79 && column > indent) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
        } else if (column > 0 && out.back() != ' ') {
            out += ' ';
            column++;
        }
        out += word;
        column += word.size();
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ') put();
        else word += ch;
    }
    put();
    return out + "\n";
}

void note(const std::string& text) { say_f("%s", wrapped("", text, 2).c_str()); }

void check_difference(const std::string& where, difference_id id, const std::string& got) {
    const platform_difference* row = nullptr;
    for (const platform_difference& d : k_platform_differences)
        if (d.id == id) row = &d;
    std::string want = accepted(id);
    if (want == "*") {
        note(where + ": " + (row ? row->what : "?") + ": '" + printable(got) + "' (any accepted here)");
        return;
    }
    check_bytes(where, row ? row->what : "?", want, got);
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

struct job_process {
    HANDLE handle;
    process_role role;
};

// The role, asked again while unknown; a process whose image cannot be
// read counts as a program: the platform's own live as long as their
// clients or longer, and waiting for a program is never wrong.
process_role settle(job_process* p) {
    if (p->role == UNKNOWN) p->role = role_of(p->handle);
    return p->role == UNKNOWN ? PROGRAM : p->role;
}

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
    if (result.timed_out) TerminateJobObject(job, 99);
    if (platform_left) TerminateJobObject(job, 0);
    if (result.timed_out || platform_left) {
        // Termination is not instant: what was ended still holds its case's
        // folder (its current directory, its image) for a moment.
        for (int waited = 0; waited < 5000; waited += 20) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
            if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) ||
                info.ActiveProcesses == 0)
                break;
            Sleep(20);
        }
    }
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

std::string windows_path(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    // A relative path is taken from the current folder: the cases hand it
    // to programs started elsewhere.
    char full[MAX_PATH];
    DWORD n = p.empty() ? 0 : GetFullPathNameA(p.c_str(), MAX_PATH, full, nullptr);
    return n && n < MAX_PATH ? std::string(full, n) : p;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
    return dir + "\\" + name;
}

bool make_directory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return false;
    return make_directory(path.substr(0, cut)) && (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

bool copy_file(const std::string& from, const std::string& to) { return CopyFileA(from.c_str(), to.c_str(), FALSE); }

bool write_file(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
    return ok && done == bytes.size();
}

bool read_file(const std::string& path, std::string* bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) bytes->append(buf, n);
    CloseHandle(f);
    return true;
}

std::string from_hex(const std::string& hex) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
    return out;
}

std::string printable(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '<') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        }
    }
    return out;
}

std::wstring to_wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string from_wide(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

bool make_directory_u(const std::string& path) {
    if (CreateDirectoryW(to_wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return false;
    return make_directory_u(path.substr(0, cut)) &&
           (CreateDirectoryW(to_wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

bool copy_file_u(const std::string& from, const std::string& to) {
    return CopyFileW(to_wide(from).c_str(), to_wide(to).c_str(), FALSE);
}

bool write_file_u(const std::string& path, const std::string& bytes) {
    HANDLE f = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
    return ok && done == bytes.size();
}

void make_pipe(HANDLE* read_end, HANDLE* write_end) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreatePipe(read_end, write_end, &sa, 0);
    SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
}

HANDLE inheritable(HANDLE h) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

void say_text(const std::string& utf8) {
    static int console = -1;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (console < 0) {
        DWORD mode;
        console = GetConsoleMode(h, &mode) ? 1 : 0;
    }
    if (console && !utf8.empty()) {
        std::fflush(stdout);
        std::wstring w = to_wide(utf8);
        DWORD done;
        if (WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &done, nullptr)) return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int say_f(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    if (n > 0) std::vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    say_text(text);
    return n;
}

const wchar_t k_owner_name[] = L"launch-check-owner.txt";
const char k_owner_text[] = "Made by the launchers' check kit (check.exe); it removes this folder.\r\n";
std::wstring g_outside_folder;

bool is_link(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HANDLE hold_mark(const std::wstring& dir) {
    HANDLE f = CreateFileW((dir + L"\\" + k_owner_name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    DWORD done;
    WriteFile(f, k_owner_text, sizeof k_owner_text - 1, &done, nullptr);
    return f;
}

void mark_as_own(const std::wstring& dir) {
    if (HANDLE f = hold_mark(dir)) CloseHandle(f);
}

bool marked_as_own(const std::wstring& dir) {
    if (is_link(GetFileAttributesW(dir.c_str()))) return false;
    HANDLE f = CreateFileW((dir + L"\\" + k_owner_name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    char got[sizeof k_owner_text + 8];
    DWORD n = 0;
    bool read = ReadFile(f, got, sizeof got, &n, nullptr);
    CloseHandle(f);
    return read && n == sizeof k_owner_text - 1 && std::memcmp(got, k_owner_text, n) == 0;
}

bool remove_marked_empty_folder(const std::wstring& dir) {
    DeleteFileW((dir + L"\\" + k_owner_name).c_str());
    SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (RemoveDirectoryW(dir.c_str())) return true;
    mark_as_own(dir);
    return false;
}

void check_bytes(const std::string& where, const std::string& what, const std::string& expected,
                 const std::string& got) {
    // A case cut short by a stop is no failure of the exes: nothing is said.
    if (g_stopping) return;
    if (expected == got) {
        g_totals.passed++;
        return;
    }
    g_totals.failed++;
    std::string line = "FAIL " + where + ": " + what + "\n  expected: '" + printable(expected) + "'\n  got:      '" +
                       printable(got) + "'\n";
    say_text(line);
    if (g_failure_copy) std::fputs(line.c_str(), g_failure_copy);
}

void check_true(const std::string& where, const std::string& what, bool ok, const std::string& detail) {
    if (g_stopping) return;
    if (ok) {
        g_totals.passed++;
        return;
    }
    g_totals.failed++;
    std::string line = "FAIL " + where + ": " + what + " " + detail + "\n";
    say_text(line);
    if (g_failure_copy) std::fputs(line.c_str(), g_failure_copy);
}

std::string read_pipe(HANDLE read_end) {
    std::string got;
    char buf[256];
    DWORD n;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n) got.append(buf, n);
    return got;
}

int finish_checks() {
    say_f("second tries: %d of %d launches\n", g_totals.second_tries, g_totals.launches);
    check_true("rig", "at most " + std::to_string(k_second_tries_allowed) + " launches tried a second time",
               g_totals.second_tries <= k_second_tries_allowed, std::to_string(g_totals.second_tries));
    say_f("%d passed, %d failed\n", g_totals.passed, g_totals.failed);
    std::fflush(stdout);
    return g_totals.failed == 0 && g_totals.passed > 0 ? 0 : 1;
}
