// The freestanding check's files: paths as UTF-16, the work folder and
// its removal (never through a link, only a folder it marked), a stop
// part way and what an earlier stop left.
// (Part of check_free.cpp, included once there, after free_output.h.)
#pragma once

namespace {

// ---- files ---------------------------------------------------------------------

// The check's own paths (its folder, the exes' folder, its report) are
// UTF-8 here and reach the system as UTF-16: a user's folder may be named
// in any script, which the ANSI calls would give as "?".
WCHAR* wide(const char* utf8, WCHAR* out, int units) {
    if (MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out, units) <= 0) out[0] = 0;
    return out;
}

void add_wide(text* t, const WCHAR* w, int units) {
    static char bytes[k_text];
    int n = WideCharToMultiByte(CP_UTF8, 0, w, units, bytes, k_text, nullptr, nullptr);
    if (n > 0) add(t, bytes, static_cast<DWORD>(n));
}

bool exists_u(const char* utf8) {
    static WCHAR w[MAX_PATH];
    return GetFileAttributesW(wide(utf8, w, MAX_PATH)) != INVALID_FILE_ATTRIBUTES;
}

// Printable ASCII without a space: a path that reaches every ANSI call
// and command line unchanged, under every code page.
bool plain(const WCHAR* w) {
    for (; *w; w++)
        if (*w <= L' ' || *w > L'~') return false;
    return true;
}

// The folder the cases work in, into `out` (ending in a backslash): %TEMP%
// (in its long form) where its path is plain, otherwise %ProgramData% (every user may make
// folders there), otherwise the short 8.3 form of either. False if none.
bool work_root(text* out) {
    static WCHAR temp[MAX_PATH], data[MAX_PATH + 1], shorter[MAX_PATH], longer[MAX_PATH];
    clear(out);
    DWORD n = GetTempPathW(MAX_PATH, temp);
    if (n == 0 || n >= MAX_PATH) temp[0] = 0;
    // A short 8.3 %TEMP% (as hosted Windows runners set it) in its long
    // form: a program started by a short path can report its long one.
    n = temp[0] ? GetLongPathNameW(temp, longer, MAX_PATH) : 0;
    if (n && n < MAX_PATH && plain(longer)) lstrcpyW(temp, longer);
    n = GetEnvironmentVariableW(L"ProgramData", data, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) data[0] = 0;
    else lstrcatW(data, L"\\");
    const WCHAR* pick = temp[0] && plain(temp) ? temp : data[0] && plain(data) ? data : nullptr;
    const WCHAR* const both_places[] = {temp, data};
    for (const WCHAR* d : both_places) {
        if (pick || !d[0]) continue;
        n = GetShortPathNameW(d, shorter, MAX_PATH);
        if (n && n < MAX_PATH && plain(shorter)) pick = shorter;
    }
    if (!pick) return false;
    add_wide(out, pick, lstrlenW(pick));
    return true;
}

// A file's bytes, at most k_text - 1 of them; empty when it cannot be read.
void read_all(const char* path, text* out) {
    clear(out);
    HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD n = 0;
    ReadFile(f, out->bytes, k_text - 1, &n, nullptr);
    CloseHandle(f);
    out->n = n;
    out->bytes[n] = 0;
}

// The hex after "NAME " on its line of the reporter's report.
void field(const text& report, const char* name, text* out) {
    clear(out);
    DWORD length = static_cast<DWORD>(lstrlenA(name));
    for (DWORD at = 0; at < report.n;) {
        DWORD end = at;
        while (end < report.n && report.bytes[end] != '\n') end++;
        bool match = end - at > length && report.bytes[at + length] == ' ';
        for (DWORD i = 0; match && i < length; i++) match = report.bytes[at + i] == name[i];
        if (match) {
            add(out, report.bytes + at + length + 1, end - at - length - 1);
            return;
        }
        at = end + 1;
    }
}

bool is_link(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Says `lead` and then `paths` ("\r\n  PATH" each), when there are any.
void say_paths(const char* lead, const text& paths) {
    static text line;
    if (!paths.n) return;
    clear(&line);
    add(&line, lead);
    add(&line, paths.bytes, paths.n);
    add(&line, "\r\n");
    say(line);
}

// Every name a run makes below its work folder ('#': a row's number; '*':
// an exe of this build): a run removes these and no other name.
const WCHAR* const k_made_names[] = {
    L"exes",
    L"exes\\*",
    L"areporter.exe",
    L"case#",
    L"case#\\bin",
    L"case#\\with space",
    L"case#\\areporter.exe",
    L"case#\\bin\\tool.exe",
    L"case#\\bin\\run.bat",
    L"case#\\with space\\areporter.exe",
    L"case#\\report.txt",
    L"case#\\ready.txt",
    L"case#\\out.txt",
    L"case#\\err.txt",
};

WCHAR folded(WCHAR c) { return c >= L'a' && c <= L'z' ? static_cast<WCHAR>(c - 32) : c; }

// Whether `name` begins with `start` (ASCII, any case); its end when so.
const WCHAR* after(const WCHAR* name, const char* start) {
    for (; *start; start++, name++)
        if (folded(*name) != folded(static_cast<WCHAR>(*start))) return nullptr;
    return name;
}

bool made_name(const WCHAR* pattern, const WCHAR* rel) {
    for (; *pattern; pattern++) {
        if (*pattern == L'#') {
            const WCHAR* start = rel;
            while (*rel >= L'0' && *rel <= L'9') rel++;
            if (rel == start || rel - start > 5) return false;
        } else if (*pattern == L'*') {
            bool one = false;
            for (const product_exe& e : k_product_exes) {
                if (lstrcmpA(e.suffix, CHECK_SUFFIX) != 0) continue;
                const WCHAR* end = after(rel, e.name);
                if (end && (end = after(end, ".exe")) && !*end) one = true;
            }
            return one && !pattern[1];
        } else if (folded(*rel++) != folded(*pattern)) {
            return false;
        }
    }
    return !*rel;
}

// The file that marks a work folder as the check's own: a folder of the
// same name pattern without it (a user's, or a link planted there) is
// never removed.
const WCHAR k_owner_name[] = L"launch-check-owner.txt";
const char k_owner_text[] = "A work folder of the launchers' check (check64a.exe); it removes the folder.\r\n";

// `dir` and the owner file's name, or false when that does not fit.
bool owner_path(const WCHAR* dir, WCHAR* path) {
    if (lstrlenW(dir) + 1 + lstrlenW(k_owner_name) + 1 > MAX_PATH) return false;
    lstrcpyW(path, dir);
    lstrcatW(path, L"\\");
    lstrcatW(path, k_owner_name);
    return true;
}

// The mark, left open for writing (null when it cannot be made): a running
// check holds its work folder's so, and no other run can then read it, so
// none takes the folder for one a killed run left, whatever its name says.
HANDLE hold_mark(const WCHAR* dir) {
    static WCHAR path[MAX_PATH];
    if (!owner_path(dir, path)) return nullptr;
    HANDLE f = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    DWORD done;
    WriteFile(f, k_owner_text, sizeof k_owner_text - 1, &done, nullptr);
    return f;
}

void mark_as_own(const WCHAR* dir) {
    if (HANDLE f = hold_mark(dir)) CloseHandle(f);
}

HANDLE g_work_mark;  // the work folder's mark, held while the check runs

bool marked_as_own(const WCHAR* dir) {
    static WCHAR path[MAX_PATH];
    static char got[sizeof k_owner_text + 8];
    if (is_link(GetFileAttributesW(dir)) || !owner_path(dir, path)) return false;
    HANDLE f = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD n = 0;
    bool read = ReadFile(f, got, sizeof got, &n, nullptr);
    CloseHandle(f);
    if (!read || n != sizeof k_owner_text - 1) return false;
    for (DWORD i = 0; i < n; i++)
        if (got[i] != k_owner_text[i]) return false;
    return true;
}

// What a walk of a work folder left: no run made it (or a link), or in
// use; at most 8 of each as "\r\n  PATH" lines, and how many in all.
struct left_names {
    text not_made, in_use;
    DWORD not_made_n, in_use_n;
};

name_kind kind_of(const WCHAR* rel, void*) {
    if (!lstrcmpiW(rel, k_owner_name)) return MADE_KEPT;
    for (const WCHAR* pattern : k_made_names)
        if (made_name(pattern, rel)) return MADE;
    return NOT_MADE;
}

void left_of(const WCHAR* path, name_kind kind, name_removal why, void* ctx) {
    left_names* l = static_cast<left_names*>(ctx);
    bool not_made = kind == NOT_MADE || why == NAME_IS_A_LINK;
    DWORD& n = not_made ? l->not_made_n : l->in_use_n;
    text* t = not_made ? &l->not_made : &l->in_use;
    if (++n > 8) return;
    // (Without the "\\?\" a path may begin with.)
    if (path[0] == L'\\' && path[1] == L'\\' && path[2] == L'?' && path[3] == L'\\') path += 4;
    add(t, "\r\n  ");
    add_wide(t, path, lstrlenW(path));
}

void add_more(text* t, DWORD n) {
    if (n <= 8) return;
    add(t, "\r\n  and ");
    add_number(t, n - 8);
    add(t, " more");
}

// Removes what a run made in the marked work folder `dir`, its owner file
// last: a folder that cannot be emptied (a process still holds a file)
// stays marked, and a later run tries again; so does one that holds what
// no run made, which stays. True once the folder is gone.
bool remove_own_tree(const WCHAR* dir, left_names* left) {
    static WCHAR path[MAX_PATH], final_path[1024];
    clear(&left->not_made);
    clear(&left->in_use);
    left->not_made_n = left->in_use_n = 0;
    if (!marked_as_own(dir) || !owner_path(dir, path)) return GetFileAttributesW(dir) == INVALID_FILE_ATTRIBUTES;
    own_walk w = {kind_of, left_of, left};
    HANDLE h = open_own_folder(dir, final_path);
    if (h == INVALID_HANDLE_VALUE) {
        left_of(dir, MADE, NAME_STAYS, left);
        return false;
    }
    // What stays keeps the mark with it: taken away for a moment, a run
    // killed then would leave a folder that no later run takes for its own.
    DWORD stays = empty_own_folder(h, dir, final_path, L"", w);
    CloseHandle(h);
    if (stays) return false;
    DeleteFileW(path);
    if (RemoveDirectoryW(dir)) return true;
    mark_as_own(dir);
    left_of(dir, MADE, NAME_STAYS, left);
    return false;
}

// Waits up to `ms` until no process of the cases is left in the check's
// job: a child that outlives its launcher, a console host ending after its
// console's program, still hold their folders (their current directory,
// their image) while they run. True when the job is empty.
bool wait_for_the_cases(DWORD ms) {
    for (DWORD waited = 0;; waited += 50) {
        JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info;
        if (!QueryInformationJobObject(g_job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
            return false;
        if (info.ActiveProcesses == 0) return true;
        if (waited >= ms) return false;
        Sleep(50);
    }
}

// Ends every process of the cases, again until none is left (up to `ms`):
// one a program of the job was creating as it was ended can run after the
// call (seen under Wine).
bool end_the_cases(DWORD ms) {
    for (DWORD waited = 0;; waited += 20) {
        TerminateJobObject(g_job, 1);
        if (wait_for_the_cases(0)) return true;
        if (waited >= ms) return false;
        Sleep(20);
    }
}

// Removes the work folder once the cases' processes have ended, trying
// again for a few seconds (a scanner may hold a new exe for a moment);
// what no run made is said and stays. True when nothing but that stays;
// otherwise `left` names what is still in use.
bool remove_work(const WCHAR* work, text* left) {
    static left_names names;
    bool quiet = wait_for_the_cases(30000);
    if (g_work_mark) CloseHandle(g_work_mark);  // the mark goes last, as any run's
    g_work_mark = nullptr;
    bool gone = false;
    for (DWORD waited = 0; waited <= 5000 && !gone; waited += 100) {
        gone = remove_own_tree(work, &names);
        if (!gone && !names.in_use_n) break;  // what no run made stays however long this waits
        if (!gone) Sleep(100);
    }
    add_more(&names.not_made, names.not_made_n);
    say_paths(k_said_left_not_made, names.not_made);
    clear(left);
    if (!quiet) add(left, "\r\n  (processes of the cases still ran after 30 s)");
    add(left, names.in_use.bytes, names.in_use.n);
    add_more(left, names.in_use_n);
    return gone || !names.in_use_n;
}

// ---- a stop part way, and what an earlier stop left ----------------------

WCHAR g_work_w[MAX_PATH];  // the work folder, once made

// Where the rows' thread stops once the check is being stopped: the stop
// (on another thread) removes the work folder and ends the process.
void park_if_stopping() {
    if (!g_stopping) return;
    InterlockedExchange(&g_parked, 1);
    Sleep(INFINITE);
}

// Ctrl+C, Ctrl+Break or the console window closed: the rows' processes are
// ended (all in g_job), the work folder removed, and the check ends as a
// console program that Ctrl+C ends does.
BOOL WINAPI on_stop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (InterlockedExchange(&g_stopping, 1)) return TRUE;
    TerminateJobObject(g_job, 1);
    for (DWORD waited = 0; !g_parked && waited < 10000; waited += 20) Sleep(20);
    // Once the rows' thread has stopped no launcher is between its
    // creation and its job: one it was creating is in the job now.
    end_the_cases(10000);
    static text left, line;
    // The report so far is no result: it says so.
    clear(&line);
    add(&line, "\r\ncheck: stopped part way; this report holds no result\r\n");
    DWORD written;
    if (g_report != INVALID_HANDLE_VALUE) WriteFile(g_report, line.bytes, line.n, &written, nullptr);
    clear(&line);
    add(&line, "\r\ncheck: stopped; the programs it started have ended, ");
    if (!g_work_w[0] || remove_work(g_work_w, &left)) {
        add(&line, "and its work folder is removed\r\n");
    } else {
        add(&line, "but its work folder is still there, holding:");
        add(&line, left.bytes, left.n);
        add(&line, "\r\n");
    }
    say(line);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Removes the work folders in `root` (UTF-16, ending in a backslash) that
// earlier runs left when they were killed: launch-checkSUFFIX-PID-TICKS,
// where no program of this one's name runs as PID, and whose mark no
// running check holds (hold_mark). (Process ids are
// reused, under Wine after every restart of its server: the ticks tell
// this run's folder, `own`, from an earlier one's.)
void remove_earlier_runs(const WCHAR* root, const WCHAR* own) {
    static WCHAR pattern[MAX_PATH], path[MAX_PATH], self[MAX_PATH], image[MAX_PATH];
    static const WCHAR prefix[] = L"launch-check" CHECK_SUFFIX_W L"-";
    const int prefix_n = sizeof prefix / sizeof prefix[0] - 1;
    if (lstrlenW(root) + prefix_n + 2 > MAX_PATH) return;
    lstrcpyW(pattern, root);
    lstrcatW(pattern, prefix);
    lstrcatW(pattern, L"*");
    DWORD self_n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    const WCHAR* self_name = self + self_n;
    while (self_name > self && self_name[-1] != L'\\') self_name--;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW(pattern, &f);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        const WCHAR* at = f.cFileName + prefix_n;
        DWORD pid = 0;
        int digits = 0;
        for (; *at >= L'0' && *at <= L'9' && digits < 9; at++, digits++) pid = pid * 10 + static_cast<DWORD>(*at - L'0');
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || is_link(f.dwFileAttributes) || !digits ||
            *at != L'-' || !lstrcmpW(f.cFileName, own))
            continue;
        HANDLE other = pid == GetCurrentProcessId()
                           ? nullptr
                           : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
        if (other) {
            DWORD n = MAX_PATH;
            bool same = false;
            // A process that has ended but is still held open is no check
            // that runs.
            if (WaitForSingleObject(other, 0) == WAIT_TIMEOUT && QueryFullProcessImageNameW(other, 0, image, &n)) {
                const WCHAR* name = image + n;
                while (name > image && name[-1] != L'\\') name--;
                same = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name, -1, self_name, -1) == CSTR_EQUAL;
            }
            CloseHandle(other);
            if (same) continue;  // another check, still running
        }
        if (lstrlenW(root) + lstrlenW(f.cFileName) + 1 > MAX_PATH) continue;
        lstrcpyW(path, root);
        lstrcatW(path, f.cFileName);
        // Only a folder of the check's own, marked so inside.
        if (!marked_as_own(path)) continue;
        static text line, one;
        clear(&one);
        add(&one, "\r\n  ");
        add_wide(&one, path, lstrlenW(path));
        // Marked, but not as the check makes its folders: another user's
        // (anyone may make folders in %ProgramData%), never entered.
        static char why[200];
        if (!folder_is_own(path, why)) {
            clear(&line);
            add(&line, k_said_not_own);
            add(&line, " (");
            add(&line, why);
            add(&line, "):");
            say_paths(line.bytes, one);
            continue;
        }
        end_programs_from(path);
        // What the killed run started may still be ending.
        static left_names names;
        bool gone = false;
        for (DWORD waited = 0; waited <= 5000 && !gone; waited += 100) {
            gone = remove_own_tree(path, &names);
            if (!gone && !names.in_use_n) break;
            if (!gone) Sleep(100);
        }
        say_paths(gone ? k_said_removed_earlier : k_said_not_all_removed, one);
        add_more(&names.not_made, names.not_made_n);
        say_paths(k_said_left_not_made, names.not_made);
    } while (FindNextFileW(h, &f));
    FindClose(h);
}

HANDLE open_for_child(const char* path, bool write) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path, write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Waits up to `ms` for a file with something in it; its first bytes as a number.
bool wait_for_file(const char* path, DWORD ms, DWORD* number) {
    static text t;
    for (DWORD waited = 0; waited <= ms; waited += 50) {
        park_if_stopping();
        read_all(path, &t);
        if (t.n) {
            *number = 0;
            for (DWORD i = 0; i < t.n && t.bytes[i] >= '0' && t.bytes[i] <= '9'; i++)
                *number = *number * 10 + static_cast<DWORD>(t.bytes[i] - '0');
            return true;
        }
        Sleep(50);
    }
    return false;
}

}  // namespace
