// The freestanding check: a short table of launches through the exes of
// one build, without a C runtime, so that it builds for ARM64 too, where
// none exists: check64a.exe in the check kit, for Windows on ARM. It is the
// parent of each launch itself and starts areporter.exe as the child.
// Usage: check64a [FOLDER] [--jobs N]; without FOLDER it looks for the
// exes in the folder above its own, then in its own. Its rows run side by
// side, at most N at once (one per processor by default; --jobs 1: one
// after another). It works in a folder of its own
// under %TEMP% and removes it, writes checkSUFFIX-report.txt beside itself
// (check64a-report.txt: the system, the code pages, every failure) and ends
// with "N passed, N failed"; status 0 only when none failed, 2 when it
// found no exes.
// The entry files call launch_process(): here it is the check's body.
#include <windows.h>
#include <tlhelp32.h>

#include "launcher/messages.h"
#include "launcher/startup.h"
#include "own_folder.h"
#include "product_table.h"

// CHECK_SUFFIX, set by the build: the suffix of the exes this check is
// built for ("", "64", "64a").
#define CHECK_WIDE_(s) L##s
#define CHECK_WIDE(s) CHECK_WIDE_(s)
#define CHECK_SUFFIX_W CHECK_WIDE(CHECK_SUFFIX)

// One concern a file, in the order each needs the one before.
#include "free_text.h"
#include "free_output.h"
#include "free_work.h"

namespace {

// ---- the table ---------------------------------------------------------------------

// What a row needs beside the plain launch: the reporter found on PATH as
// bin\tool.exe; no child at all (the launcher's line is checked); the
// launcher ended while the child sleeps (the child must end with it); the
// child still running for 2 s after it reported, when the check removes its
// folders (it must wait for it).
// BATCH: bin\run.bat on PATH, with a PATHEXT that leaves the batch
// extensions out; it runs the reporter with its own %0, which must be its
// path in quotes (the file found is the one that runs).
// STD: the child takes its handles from GetStdHandle alone (REPORTER_STD),
// as Go, Rust and .NET programs do: it must read its input from a pipe and
// write to the output and error files.
enum row_kind { PLAIN, ON_PATH, MISSING, STOP, LINGERS, BATCH, STD };

// Which of the build's exes a row runs against: every one, those that
// wait for their child, those that end at once (cmake/products.cmake).
enum row_exes { EVERY, WAITING, NOT_WAITING };

struct row {
    const char* name;
    row_exes exes;
    const char* tail;          // %D: the case folder; %R: its areporter.exe
    DWORD child_status;
    DWORD want_status;
    const char* module;        // the file that must be started (%D)
    row_kind kind;
    const char* child_line = nullptr;  // the child's command line (%D, %R); null: the tail
};

const char NO_FILE[] = "";  // a row where nothing may start
const char k_input[] = "input line\r\n";  // a STD row's standard input

// Each row: its name, the exes it runs against, the tail typed, the status
// the child ends with and the one the launcher must end with, the file
// that must start, its kind, and the child's line where it is not the tail.
const row k_rows[] = {
    {"full-path", EVERY, "%R a b", 0, 0, "%D\\areporter.exe", PLAIN},
    {"bare-name-on-path", WAITING, "tool x", 0, 0, "%D\\bin\\tool.exe", ON_PATH},
    {"quoted-name", NOT_WAITING, "\"%D\\with space\\areporter.exe\" \"q r\"", 0, 0, "%D\\with space\\areporter.exe",
     PLAIN},
    {"arguments-byte-for-byte", NOT_WAITING, "%R  a\"b c\"\\\\\" ^& %PATH% 'x'\tend ", 0, 0, "%D\\areporter.exe",
     PLAIN},
    {"status-passed-back", WAITING, "%R", 42, 42, "%D\\areporter.exe", PLAIN},
    {"name-found-nowhere", WAITING, "nosuch.exe a", 0, 127, NO_FILE, MISSING},
    {"tree-ends-with-the-launcher", WAITING, "%R", 0, 1, "%D\\areporter.exe", STOP},
    {"std-handles-no-runtime", EVERY, "%R s", 0, 0, "%D\\areporter.exe", STD},
    {"batch-file-found-runs", WAITING, "run x", 0, 0, "%D\\areporter.exe", BATCH,
     "\"%R\" \"%D\\bin\\run.bat\" x"},
    // Last, so that the child still runs when the check removes its folder.
    {"child-outlives-the-launcher", NOT_WAITING, "%R", 0, 0, "%D\\areporter.exe", LINGERS},
};

struct places {
    text exes;      // the folder of the launchers (UTF-8), as found
    text run;       // where they run from: copies in the work folder
    text reporter;  // areporter.exe of this build
    text work;      // the check's own folder under %TEMP%
};

void copy_reporter(const places& p, const text& dir, const char* name) {
    static text to;
    clear(&to);
    add(&to, dir.bytes, dir.n);
    add(&to, name);
    CopyFileA(p.reporter.bytes, to.bytes, FALSE);
}

void set(const char* name, const text& dir, const char* file) {
    static text v;
    clear(&v);
    add(&v, dir.bytes, dir.n);
    add(&v, file);
    SetEnvironmentVariableA(name, v.bytes);
}

void number_env(const char* name, DWORD v) {
    static text t;
    clear(&t);
    add_number(&t, v);
    SetEnvironmentVariableA(name, t.bytes);
}

// One row: its case folder, the launch with the row's environment, every
// check of what the child received and what the launcher gave.
// The exes of this build, from the build's list.
bool of_this_build(const product_exe& e) { return lstrcmpA(e.suffix, CHECK_SUFFIX) == 0; }

bool row_runs(const row& r, const product_exe& e) {
    return of_this_build(e) && (r.exes == EVERY || (r.exes == WAITING) == e.waits);
}

// A row from its start to its checks: what they need once its launcher
// ended. Rows run side by side, each with its own folder and handles;
// their launches are made one at a time, here, through this process's
// environment, which each sets and restores around its own.
struct row_run {
    const row* r;
    const product_exe* e;
    text dir, line, tail, module, where;
    PROCESS_INFORMATION pi;
    BOOL created;
    DWORD create_error;  // GetLastError of a creation that failed twice
};

// The file `name` of the row's folder.
void in_case(const text& dir, const char* name, text* out) {
    clear(out);
    add(out, dir.bytes, dir.n);
    add(out, name);
}

void start_row(const places& p, row_run* run, DWORD index) {
    park_if_stopping();
    const row& r = *run->r;
    const product_exe& e = *run->e;
    text& dir = run->dir;
    text& line = run->line;
    text& tail = run->tail;
    text& module = run->module;
    static text sub, launcher, out_path, err_path;
    static char path_before[32768];
    clear(&dir);
    add(&dir, p.work.bytes, p.work.n);
    add(&dir, "\\case");
    add_number(&dir, index);
    CreateDirectoryA(dir.bytes, nullptr);
    clear(&sub);
    add(&sub, dir.bytes, dir.n);
    add(&sub, "\\bin");
    CreateDirectoryA(sub.bytes, nullptr);
    clear(&sub);
    add(&sub, dir.bytes, dir.n);
    add(&sub, "\\with space");
    CreateDirectoryA(sub.bytes, nullptr);
    copy_reporter(p, dir, "\\areporter.exe");
    copy_reporter(p, dir, "\\bin\\tool.exe");
    copy_reporter(p, dir, "\\with space\\areporter.exe");

    expand(&tail, r.tail, dir);
    expand(&module, r.module, dir);
    clear(&line);
    add(&line, e.product);
    add(&line, ".exe ");
    add(&line, tail.bytes, tail.n);
    clear(&run->where);
    add(&run->where, e.name);
    add(&run->where, "/");
    add(&run->where, r.name);

    clear(&launcher);
    add(&launcher, p.run.bytes, p.run.n);
    add(&launcher, "\\");
    add(&launcher, e.name);
    add(&launcher, ".exe");

    // The child's environment, through this process's own.
    set("LAUNCH_REPORT", dir, "\\report.txt");
    set("REPORTER_READY", dir, "\\ready.txt");
    number_env("REPORTER_STATUS", r.child_status);
    number_env("REPORTER_SLEEP", r.kind == STOP ? 60000 : r.kind == LINGERS ? 2000 : 0);
    DWORD path_n = GetEnvironmentVariableA("PATH", path_before, sizeof path_before);
    bool had_path = path_n > 0 && path_n < sizeof path_before;
    if (r.kind == ON_PATH || r.kind == BATCH) set("PATH", dir, "\\bin");
    static char pathext_before[1024];
    DWORD pathext_n = GetEnvironmentVariableA("PATHEXT", pathext_before, sizeof pathext_before);
    bool had_pathext = pathext_n > 0 && pathext_n < sizeof pathext_before;
    if (r.kind == BATCH) {
        SetEnvironmentVariableA("PATHEXT", ".COM;.EXE");
        static text bat, body;
        clear(&bat);
        add(&bat, dir.bytes, dir.n);
        add(&bat, "\\bin\\run.bat");
        expand(&body, "@\"%R\" %0 %*\r\n", dir);
        HANDLE f = CreateFileA(bat.bytes, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done;
        if (f != INVALID_HANDLE_VALUE) {
            WriteFile(f, body.bytes, body.n, &done, nullptr);
            CloseHandle(f);
        }
    }

    in_case(dir, "\\out.txt", &out_path);
    in_case(dir, "\\err.txt", &err_path);

    // Standard input NUL (a device), output and error files: slot flags
    // c1 81 81 in the child's block.
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = open_for_child("NUL", false);
    if (r.kind == STD) {
        // Standard input from a pipe that holds one line and is closed for
        // writing.
        CloseHandle(si.hStdInput);
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE write_end = nullptr;
        si.hStdInput = nullptr;
        if (CreatePipe(&si.hStdInput, &write_end, &sa, 0)) {
            SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
            DWORD done;
            WriteFile(write_end, k_input, sizeof k_input - 1, &done, nullptr);
            CloseHandle(write_end);
        }
        SetEnvironmentVariableA("REPORTER_STD", "1");
    }
    si.hStdOutput = open_for_child(out_path.bytes, true);
    si.hStdError = open_for_child(err_path.bytes, true);
    PROCESS_INFORMATION& pi = run->pi;
    static char command[k_text];
    for (DWORD i = 0; i <= line.n; i++) command[i] = line.bytes[i];
    // Into the check's job before it runs, so that the job holds the whole
    // tree (see wait_for_the_cases).
    // Under load Wine has failed a process creation with a transient
    // error: a second try, after a moment, tells that from a launcher
    // that cannot be started.
    for (int attempt = 0; attempt < 2; attempt++) {
        if (attempt) Sleep(200);
        run->created = CreateProcessA(launcher.bytes, command, nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                      dir.bytes, &si, &pi);
        run->create_error = run->created ? 0 : GetLastError();
        if (run->created) break;
        for (DWORD i = 0; i <= line.n; i++) command[i] = line.bytes[i];
    }
    if (run->created) {
        AssignProcessToJobObject(g_job, pi.hProcess);
        ResumeThread(pi.hThread);
    }
    CloseHandle(si.hStdInput);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);
    SetEnvironmentVariableA("REPORTER_STD", nullptr);
    SetEnvironmentVariableA("PATH", had_path ? path_before : nullptr);
    SetEnvironmentVariableA("PATHEXT", had_pathext ? pathext_before : nullptr);
}

// The row's checks, once its launcher ended (a STOP row's is ended here).
void finish_row(row_run* run) {
    park_if_stopping();
    const row& r = *run->r;
    const product_exe& e = *run->e;
    const text& dir = run->dir;
    const text& line = run->line;
    const text& tail = run->tail;
    const text& module = run->module;
    const char* where = run->where.bytes;
    PROCESS_INFORMATION& pi = run->pi;
    BOOL created = run->created;
    static text want, got, report, block, out_path, err_path, ready_path, report_path;
    in_case(dir, "\\out.txt", &out_path);
    in_case(dir, "\\err.txt", &err_path);
    in_case(dir, "\\ready.txt", &ready_path);
    in_case(dir, "\\report.txt", &report_path);
    DWORD status = 0xFFFFFFFF;
    bool child_ended = false;
    if (created) {
        if (r.kind == STOP) {
            DWORD pid = 0;
            if (wait_for_file(ready_path.bytes, 120000, &pid)) {
                HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
                TerminateProcess(pi.hProcess, 1);
                if (child) {
                    child_ended = WaitForSingleObject(child, 2000) == WAIT_OBJECT_0;
                    if (!child_ended) TerminateProcess(child, 99);
                    CloseHandle(child);
                }
            }
        }
        if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &status);
        else TerminateProcess(pi.hProcess, 99);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        // An exe that does not wait ends before its child: the report comes after.
        DWORD ignored;
        if ((r.kind == PLAIN || r.kind == LINGERS || r.kind == STD) && !e.waits)
            wait_for_file(ready_path.bytes, 120000, &ignored);
    }

    clear(&want);
    add(&want, "status ");
    add_number(&want, r.want_status);
    clear(&got);
    add(&got, "status ");
    if (created) add_number(&got, status);
    else {
        add(&got, "(the launcher did not start: error ");
        add_number(&got, run->create_error);
        add(&got, ")");
    }
    check(where, "launcher's status", line, want, got);

    read_all(report_path.bytes, &report);
    if (r.kind == MISSING) {
        clear(&want);
        add(&want, e.product);
        add(&want, k_msg_cannot_start);
        add(&want, " nosuch.exe");
        add(&want, k_msg_reason);
        add(&want, k_reason_not_found);
        add(&want, k_msg_system_error);
        add(&want, "2");
        add(&want, k_msg_system_error_end);
        add(&want, k_msg_line_end);
        read_all(err_path.bytes, &got);
        check(where, "launcher's line", line, want, got);
        clear(&want);
        add(&want, "no report");
        clear(&got);
        add(&got, report.n ? "report" : "no report");
        check(where, "no child", line, want, got);
        return;
    }
    clear(&want);
    add_hex(&want, module.bytes, module.n);
    field(report, "module", &got);
    check(where, "module started", line, want, got);
    static text child_line;
    if (r.child_line) expand(&child_line, r.child_line, dir);
    const text& expected_line = r.child_line ? child_line : tail;
    clear(&want);
    add_hex(&want, expected_line.bytes, expected_line.n);
    field(report, "command_line", &got);
    check(where, "child's command line", line, want, got);
    // The batch file's reporter is cmd.exe's child: the launcher's block
    // and output are cmd's to pass on.
    if (r.kind == BATCH) return;
    if (r.kind == STD) {
        // "y": the handles came in the start-up information; types 3 1 1:
        // a pipe and two files.
        const struct {
            const char* field;
            const char* want;
            const char* what;
        } std_checks[] = {
            {"std_given", "y", "standard handles in the start-up information"},
            {"std_types", "311", "file types behind GetStdHandle"},
            {"stdin", k_input, "what it read from standard input"},
        };
        for (const auto& c : std_checks) {
            clear(&want);
            add_hex(&want, c.want, static_cast<DWORD>(lstrlenA(c.want)));
            field(report, c.field, &got);
            check(where, c.what, line, want, got);
        }
        clear(&want);
        add(&want, "areporter stdout\r\n");
        read_all(out_path.bytes, &got);
        check(where, "what it wrote to GetStdHandle's output", line, want, got);
        clear(&want);
        add(&want, "areporter stderr\r\n");
        read_all(err_path.bytes, &got);
        check(where, "what it wrote to GetStdHandle's error", line, want, got);
        return;
    }
    clear(&want);
    add_hex(&want, dir.bytes, dir.n);
    field(report, "directory", &got);
    check(where, "child's current directory", line, want, got);
    // Three slots, then a handle of the child's width each.
    field(report, "block", &block);
    clear(&want);
    add(&want, "03000000c18181 ");
    add_number(&want, 4 + 3 + 3 * static_cast<DWORD>(sizeof(HANDLE)));
    add(&want, " bytes");
    clear(&got);
    add(&got, block.bytes, block.n < 14 ? block.n : 14);
    add(&got, " ");
    add_number(&got, block.n / 2);
    add(&got, " bytes");
    check(where, "block: size and slot flags", line, want, got);
    clear(&want);
    add(&want, "areporter out\n");
    read_all(out_path.bytes, &got);
    check(where, "output through slot 1", line, want, got);
    if (r.kind == STOP) {
        clear(&want);
        add(&want, "child_ended yes");
        clear(&got);
        add(&got, child_ended ? "child_ended yes" : "child_ended no");
        check(where, "child ended with the launcher", line, want, got);
    }
}

// "Windows X.Y build Z" or "Wine V": the system, as the report names it.
void system_line(text* t) {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    typedef const char* (*wine_version_fn)();
    wine_version_fn wine = reinterpret_cast<wine_version_fn>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")));
    if (wine) {
        add(t, "Wine ");
        add(t, wine());
        return;
    }
    typedef LONG(WINAPI * rtl_version_fn)(OSVERSIONINFOW*);
    rtl_version_fn f = reinterpret_cast<rtl_version_fn>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")));
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (!f || f(&v) != 0) {
        add(t, "Windows (version unknown)");
        return;
    }
    add(t, "Windows ");
    add_number(t, v.dwMajorVersion);
    add(t, ".");
    add_number(t, v.dwMinorVersion);
    add(t, " build ");
    add_number(t, v.dwBuildNumber);
}

bool has_launchers(const text& folder) {
    static text t;
    for (const product_exe& e : k_product_exes) {
        if (!of_this_build(e)) continue;
        clear(&t);
        add(&t, folder.bytes, folder.n);
        add(&t, "\\");
        add(&t, e.name);
        add(&t, ".exe");
        if (exists_u(t.bytes)) return true;
    }
    return false;
}

void parent_of(const text& path, text* out) {
    clear(out);
    DWORD cut = path.n;
    while (cut > 0 && path.bytes[cut - 1] != '\\' && path.bytes[cut - 1] != '/') cut--;
    if (cut > 0) cut--;
    add(out, path.bytes, cut);
}

DWORD g_jobs;  // rows at once: --jobs N, or one per processor

// The arguments after the program's own name: "--jobs N" sets g_jobs; the
// first other one is the exes' folder (UTF-8), into `folder`. False on a
// "--jobs" without a number from 1 to 999.
bool read_arguments(text* folder) {
    clear(folder);
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    g_jobs = info.dwNumberOfProcessors ? info.dwNumberOfProcessors : 1;
    const WCHAR* p = GetCommandLineW();
    if (*p == L'"') {
        for (p++; *p && *p != L'"'; p++) {
        }
        if (*p) p++;
    } else {
        while (*p && *p != L' ' && *p != L'\t') p++;
    }
    bool jobs_next = false;
    for (;;) {
        while (*p == L' ' || *p == L'\t') p++;
        if (!*p) break;
        bool quoted = *p == L'"';
        if (quoted) p++;
        const WCHAR* from = p;
        while (*p && (quoted ? *p != L'"' : *p != L' ' && *p != L'\t')) p++;
        int n = static_cast<int>(p - from);
        if (quoted && *p) p++;
        if (jobs_next) {
            DWORD v = 0;
            bool digits = n > 0 && n < 4;
            for (int i = 0; i < n && digits; i++) {
                digits = from[i] >= L'0' && from[i] <= L'9';
                v = v * 10 + static_cast<DWORD>(from[i] - L'0');
            }
            if (!digits || v == 0) return false;
            g_jobs = v;
            jobs_next = false;
        } else if (n == 6 && from[0] == L'-' && from[1] == L'-' && from[2] == L'j' && from[3] == L'o' &&
                   from[4] == L'b' && from[5] == L's') {
            jobs_next = true;
        } else if (!folder->n) {
            add_wide(folder, from, n);
        }
    }
    while (folder->n > 1 && (folder->bytes[folder->n - 1] == '\\' || folder->bytes[folder->n - 1] == '/'))
        folder->bytes[--folder->n] = 0;
    return !jobs_next;
}

}  // namespace

void launch_process() {
    run_inside_a_job_of_its_own();
    static places p;
    static text self, own_dir, above, extracted, beside, arg, line;
    static WCHAR wbuf[MAX_PATH], wfull[MAX_PATH];
    clear(&self);
    DWORD self_n = GetModuleFileNameW(nullptr, wbuf, MAX_PATH);
    add_wide(&self, wbuf, static_cast<int>(self_n));
    parent_of(self, &own_dir);
    if (!read_arguments(&arg)) {
        clear(&line);
        add(&line, "usage: check" CHECK_SUFFIX " [FOLDER] [--jobs N]\r\n");
        say(line);
        ExitProcess(2);
    }
    clear(&p.exes);
    if (arg.n) {
        DWORD n = GetFullPathNameW(wide(arg.bytes, wbuf, MAX_PATH), MAX_PATH, wfull, nullptr);
        if (n && n < MAX_PATH) add_wide(&p.exes, wfull, static_cast<int>(n));
    } else {
        // The folder above (both ZIPs unzipped into one), its own (put
        // beside the exes), and the release's beside the check ZIP's own
        // extraction folder, as Explorer's "Extract All" proposes one
        // folder per ZIP: NAME-check\TOP\check beside NAME\TOP.
        parent_of(own_dir, &above);
        parent_of(above, &extracted);
        clear(&beside);
        static const char tail[] = "-check";
        const DWORD tail_n = sizeof tail - 1;
        DWORD name_at = extracted.n;
        while (name_at > 0 && extracted.bytes[name_at - 1] != '\\') name_at--;
        bool named = extracted.n > name_at + tail_n;
        for (DWORD i = 0; named && i < tail_n; i++) named = extracted.bytes[extracted.n - tail_n + i] == tail[i];
        if (named) {
            add(&beside, extracted.bytes, extracted.n - tail_n);
            add(&beside, above.bytes + extracted.n, above.n - extracted.n);
        }
        const text* pick = &above;
        if (!has_launchers(above) && has_launchers(own_dir)) pick = &own_dir;
        else if (!has_launchers(above) && beside.n && has_launchers(beside)) pick = &beside;
        add(&p.exes, pick->bytes, pick->n);
    }
    if (!has_launchers(p.exes)) {
        clear(&line);
        add(&line, "check: found no ");
        int named = 0, count = 0;
        for (const product_exe& e : k_product_exes) count += of_this_build(e);
        for (const product_exe& e : k_product_exes) {
            if (!of_this_build(e)) continue;
            if (named) add(&line, named + 1 == count ? " or " : ", ");
            add(&line, e.name);
            add(&line, ".exe");
            named++;
        }
        add(&line, " in\r\n  ");
        add(&line, arg.n ? p.exes.bytes : above.bytes);
        if (!arg.n) {
            add(&line, "\r\nnor in\r\n  ");
            add(&line, own_dir.bytes, own_dir.n);
            if (beside.n) {
                add(&line, "\r\nnor in\r\n  ");
                add(&line, beside.bytes, beside.n);
            }
        }
        add(&line, "\r\nso nothing was checked.\r\n\r\nUnzip the release ZIP and the check ZIP into one folder"
                   " (or each into\r\nthe folder Explorer proposes, side by side), then run check\\check" CHECK_SUFFIX
                   ".exe;\r\nor run check" CHECK_SUFFIX ".exe FOLDER, naming the folder that holds launch" CHECK_SUFFIX
                   ".exe.\r\n");
        say(line);
        ExitProcess(2);
    }
    // The reporter of this build: areporterSUFFIX.exe in the kit, or the
    // build's own areporter.exe beside this program.
    static text reporter, root, from, to;
    clear(&reporter);
    add(&reporter, own_dir.bytes, own_dir.n);
    add(&reporter, "\\areporter" CHECK_SUFFIX ".exe");
    if (!exists_u(reporter.bytes)) {
        clear(&reporter);
        add(&reporter, own_dir.bytes, own_dir.n);
        add(&reporter, "\\areporter.exe");
    }

    // The cases put their paths on ANSI command lines: the work folder is
    // plain ASCII, and the launchers and the reporter run from copies in it.
    if (!work_root(&root)) {
        clear(&line);
        add(&line, "check: found no folder to work in: %TEMP% and %ProgramData% have a space or\r\n"
                   "a letter beyond ASCII in their paths, and no short form.\r\n");
        say(line);
        ExitProcess(2);
    }
    static text own;
    clear(&own);
    add(&own, "launch-check" CHECK_SUFFIX "-");
    add_number(&own, GetCurrentProcessId());
    add(&own, "-");
    add_number(&own, GetTickCount());
    static WCHAR wroot[MAX_PATH], wown[MAX_PATH];
    remove_earlier_runs(wide(root.bytes, wroot, MAX_PATH), wide(own.bytes, wown, MAX_PATH));
    clear(&p.work);
    add(&p.work, root.bytes, root.n);
    add(&p.work, own.bytes, own.n);
    // Everything the rows start, in one job of the check's own, which ends
    // them when the check itself is killed.
    g_job = CreateJobObjectA(nullptr, nullptr);
    static JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    SetInformationJobObject(g_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    // Only this user may open it: other users may make folders in
    // %ProgramData%, and the rows run programs from this one.
    wide(p.work.bytes, g_work_w, MAX_PATH);
    if (!make_own_folder(g_work_w)) {
        DWORD error = GetLastError();
        clear(&line);
        add(&line, "check: could not make its work folder ");
        add(&line, p.work.bytes, p.work.n);
        add(&line, " (error ");
        add_number(&line, error);
        add(&line, ").\r\n");
        say(line);
        ExitProcess(2);
    }
    g_work_mark = hold_mark(g_work_w);
    SetConsoleCtrlHandler(on_stop, TRUE);
    clear(&p.run);
    add(&p.run, p.work.bytes, p.work.n);
    add(&p.run, "\\exes");
    CreateDirectoryA(p.run.bytes, nullptr);
    static WCHAR wto[MAX_PATH];
    for (const product_exe& e : k_product_exes) {
        if (!of_this_build(e)) continue;
        clear(&from);
        add(&from, p.exes.bytes, p.exes.n);
        clear(&to);
        add(&to, p.run.bytes, p.run.n);
        text* const ends[] = {&from, &to};
        for (text* t : ends) {
            add(t, "\\");
            add(t, e.name);
            add(t, ".exe");
        }
        CopyFileW(wide(from.bytes, wbuf, MAX_PATH), wide(to.bytes, wto, MAX_PATH), FALSE);
    }
    clear(&p.reporter);
    add(&p.reporter, p.work.bytes, p.work.n);
    add(&p.reporter, "\\areporter.exe");
    CopyFileW(wide(reporter.bytes, wbuf, MAX_PATH), wide(p.reporter.bytes, wto, MAX_PATH), FALSE);

    static text report_path;
    clear(&report_path);
    add(&report_path, own_dir.bytes, own_dir.n);
    // A name of its own: check.exe writes check-report.txt in the same folder.
    add(&report_path, "\\check" CHECK_SUFFIX "-report.txt");
    g_report = CreateFileW(wide(report_path.bytes, wbuf, MAX_PATH), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    // Where that folder takes no file, in the user's own %TEMP% (by its
    // UTF-16 path, whatever its name), never in the shared folder the work
    // may be in.
    if (g_report == INVALID_HANDLE_VALUE) {
        static WCHAR own_temp[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, own_temp);
        clear(&report_path);
        if (n && n < MAX_PATH) {
            add_wide(&report_path, own_temp, static_cast<int>(n));
            add(&report_path, "check" CHECK_SUFFIX "-report.txt");
            g_report = CreateFileW(wide(report_path.bytes, wbuf, MAX_PATH), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
        }
    }
    clear(&line);
    add(&line, "system:      ");
    system_line(&line);
    add(&line, "\r\ncode pages:  ANSI ");
    add_number(&line, GetACP());
    add(&line, ", OEM ");
    add_number(&line, GetOEMCP());
    add(&line, "\r\nexes from:   ");
    add(&line, p.exes.bytes, p.exes.n);
    add(&line, "\r\nrows at once: ");
    add_number(&line, g_jobs);
    add(&line, "\r\n\r\n");
    both(line);
    {
        // As the platform gives it back (Wine keeps no access list).
        static text want, got, input;
        static char access[200];
        clear(&want);
        add(&want, under_wine() ? k_own_folder_under_wine : k_own_folder_on_windows);
        clear(&got);
        add(&got, describe_folder_access(g_work_w, access));
        clear(&input);
        add(&input, p.work.bytes, p.work.n);
        check("check", "the work folder's access list, read back", input, want, got);
        // And as asked of the system, which Wine's read-back cannot show.
        clear(&want);
        add(&want, k_own_folder_as_made);
        clear(&got);
        add(&got, describe_own_folder_descriptor(access));
        check("check", "the work folder's access list, as made", input, want, got);
    }

    // Every row against every exe it is for, in order; at most g_jobs of
    // them at once, started in order and checked in order, so that what is
    // said keeps the table's order.
    static row_run runs[sizeof k_rows / sizeof k_rows[0] * (sizeof k_product_exes / sizeof k_product_exes[0])];
    DWORD count = 0;
    for (const row& r : k_rows)
        for (const product_exe& e : k_product_exes)
            if (row_runs(r, e)) {
                runs[count].r = &r;
                runs[count].e = &e;
                count++;
            }
    for (DWORD started = 0, checked = 0; checked < count; checked++) {
        while (started < count && started - checked < g_jobs) {
            start_row(p, &runs[started], started);
            started++;
        }
        row_run& run = runs[checked];
        DWORD passed = g_passed, failed = g_failed;
        finish_row(&run);
        clear(&line);
        add(&line, "  ");
        add(&line, run.where.bytes, run.where.n);
        while (line.n < 44) add(&line, " ");
        add_number(&line, g_passed - passed);
        add(&line, " passed, ");
        add_number(&line, g_failed - failed);
        add(&line, " failed\r\n");
        both(line);
    }

    WCHAR work[MAX_PATH];
    int units = MultiByteToWideChar(CP_ACP, 0, p.work.bytes, -1, work, MAX_PATH);
    static text left;
    clear(&left);
    if (units <= 0 || !remove_work(work, &left)) {
        g_failed++;
        clear(&line);
        add(&line, "FAIL check: work folder removed\r\n  got:      ");
        add(&line, p.work.bytes, p.work.n);
        add(&line, " is still there, holding:");
        add(&line, left.bytes, left.n);
        add(&line, "\r\n");
        both(line);
    }
    clear(&line);
    add(&line, "\r\nThe result is the last line below and the report, which also lists every\r\nfailure; keep both:\r\n  ");
    add(&line, report_path.bytes, report_path.n);
    add(&line, "\r\n");
    say(line);
    clear(&line);
    add_number(&line, g_passed);
    add(&line, " passed, ");
    add_number(&line, g_failed);
    add(&line, " failed\r\n");
    both(line);
    if (g_report != INVALID_HANDLE_VALUE) CloseHandle(g_report);
    ExitProcess(g_failed == 0 && g_passed > 0 ? 0 : 1);
}
