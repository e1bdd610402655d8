// check.exe: the end-to-end groups as a kit that any user can run on their
// own Windows. Against every launcher exe it finds, it runs each group that
// can run on this system, prints what passed, failed and was skipped (and
// why), writes check-report.txt beside itself, and ends with the closing
// count. It works in a folder of its own under %TEMP% and removes it.
// Usage: check [FOLDER] [GROUP...] [--keep] [--allow-skip GROUP,...] [--jobs N]
// (GROUP, or --group GROUP: only the groups named; --keep: the work folder
// stays, the user's to remove; --allow-skip: a skip of any other group, or
// of a whole exe, is a failure, for a machine whose skips are known, such
// as a CI runner's;
// --jobs: at most N groups at once, each in a worker of its own, one per
// processor by default; --jobs 1 runs them one after another in this
// process.)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "groups/table.h"
#include "own_folder.h"
#include "product_table.h"
#include "rig.h"
#include "side_by_side.h"

namespace {

// The exes this kit checks: the x86 and x64 builds' (check64a.exe checks
// the ARM64 build's).
bool kit_checks(const product_exe& e) { return std::string(e.machine) != "arm64"; }

std::string folder_of(const std::string& path) { return path.substr(0, path.find_last_of("\\/")); }

// The kit's own paths (its folder, the exes' folder, the report) are UTF-8
// here and reach the system as UTF-16: a user's folder may be named in any
// script, which the ANSI calls would give as "?".
std::string full_path(const std::string& p) {
    WCHAR buf[MAX_PATH];
    DWORD n = GetFullPathNameW(to_wide(p).c_str(), MAX_PATH, buf, nullptr);
    return n && n < MAX_PATH ? from_wide(std::wstring(buf, n)) : p;
}

bool exists(const std::string& path) { return GetFileAttributesW(to_wide(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// Printable ASCII without a space: a path the cases can put unquoted on
// an ANSI command line and into a batch file (which cmd reads in the OEM
// code page) and have it arrive unchanged under every code page.
bool plain(const std::wstring& path) {
    for (WCHAR c : path)
        if (c <= L' ' || c > L'~') return false;
    return !path.empty();
}

// The folder the cases work in (ending in a backslash): %TEMP%, in its
// long form, where that path is plain; otherwise %ProgramData%, which
// every user may make folders in (the work folder is the user's alone and
// removed at the end); otherwise the short 8.3 form of either, where the volume keeps one (the last resort: Wine
// reports a program started by its short path under its long one). `how`
// says which was taken and why, or why none could be.
std::string work_root(std::string* how) {
    WCHAR buf[MAX_PATH], shorter[MAX_PATH], longer[MAX_PATH];
    DWORD n = GetTempPathW(MAX_PATH, buf);
    std::wstring temp = n && n < MAX_PATH ? std::wstring(buf, n) : L"";
    // %TEMP% in its short form (as hosted Windows runners set it,
    // C:\Users\RUNNER~1\...) is taken in its long one, the folder's own
    // name: a program started by a short path can report its long one
    // (Wine does), which the cases' "file started" checks compare.
    DWORD m = temp.empty() ? 0 : GetLongPathNameW(temp.c_str(), longer, MAX_PATH);
    if (m && m < MAX_PATH && std::wstring(longer, m) != temp && plain(std::wstring(longer, m))) {
        *how = "the long form of %TEMP% (" + from_wide(temp) + ")";
        return from_wide(std::wstring(longer, m));
    }
    if (plain(temp)) return from_wide(temp);
    n = GetEnvironmentVariableW(L"ProgramData", buf, MAX_PATH);
    std::wstring data = n && n < MAX_PATH ? std::wstring(buf, n) + L"\\" : L"";
    std::string why = "the path of %TEMP% (" + from_wide(temp) + ") has a space or a letter beyond ASCII";
    if (plain(data)) {
        *how = "%ProgramData%: " + why;
        return from_wide(data);
    }
    for (const std::wstring& d : {temp, data}) {
        DWORD m = d.empty() ? 0 : GetShortPathNameW(d.c_str(), shorter, MAX_PATH);
        if (m && m < MAX_PATH && plain(std::wstring(shorter, m))) {
            *how = "the short form of " + from_wide(d) + ": " + why + ", and so has %ProgramData%";
            return from_wide(std::wstring(shorter, m));
        }
    }
    *how = why + ", and so has %ProgramData% (" + from_wide(data) + "); neither has a short form";
    return "";
}

// The system, as a report names it: no user data beyond these.
std::string system_line() {
    char buf[160];
    if (const char* wine = wine_version()) {
        std::snprintf(buf, sizeof buf, "Wine %s", wine);
        return buf;
    }
    typedef LONG(WINAPI * rtl_version_fn)(OSVERSIONINFOW*);
    rtl_version_fn f = reinterpret_cast<rtl_version_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "RtlGetVersion")));
    OSVERSIONINFOW v = {};
    v.dwOSVersionInfoSize = sizeof v;
    if (f && f(&v) == 0) {
        std::snprintf(buf, sizeof buf, "Windows %lu.%lu build %lu", v.dwMajorVersion, v.dwMinorVersion, v.dwBuildNumber);
        return buf;
    }
    return "Windows (version unknown)";
}

bool system_is_64_bit() {
    BOOL wow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow) && wow;
}

bool in_a_job() {
    BOOL in = FALSE;
    return IsProcessInJob(GetCurrentProcess(), nullptr, &in) && in;
}

// Removes the work folder `dir` (plain ASCII), trying again for a few
// seconds: a process a case ended may still be going, and a scanner may
// hold a new exe for a moment. Only what a run made goes, and only when
// the folder is marked as the check's. True when it is gone; otherwise
// `not_made` names what no run made (a user's file, a link), which stays
// with the folders that hold it, and `in_use` what is still in use.
bool remove_tree(const std::string& dir, std::vector<std::string>* not_made, std::vector<std::string>* in_use) {
    int n = MultiByteToWideChar(CP_ACP, 0, dir.c_str(), -1, nullptr, 0);
    if (n <= 0) return false;
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, dir.c_str(), -1, &w[0], n);
    w.resize(static_cast<size_t>(n) - 1);
    return remove_own_work_folder(L"\\\\?\\" + w, 10000, not_made, in_use);
}
bool has_launchers(const std::string& folder) {
    for (const product_exe& e : k_product_exes)
        if (kit_checks(e) && exists(join_path(folder, std::string(e.name) + ".exe"))) return true;
    return false;
}

// Where the exes may be, in order, for a check.exe in TOP\check: TOP (both
// ZIPs unzipped into one folder), check.exe's own folder (put beside the
// exes), and the release's TOP beside the check ZIP's own extraction
// folder, as Explorer's "Extract All" proposes one folder per ZIP:
// NAME-check\TOP\check\check.exe beside NAME\TOP.
std::vector<std::string> places_to_look(const std::string& self_dir) {
    std::string top = folder_of(self_dir), extracted = folder_of(top);
    std::vector<std::string> places = {top, self_dir};
    std::string name = extracted.substr(extracted.find_last_of("\\/") + 1);
    const std::string tail = "-check";
    if (extracted != top && name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
        std::string release = join_path(folder_of(extracted), name.substr(0, name.size() - tail.size()));
        places.push_back(join_path(release, top.substr(top.find_last_of("\\/") + 1)));
    }
    return places;
}

struct kit {
    std::string self_dir, folder, work;
    bool wine = false, os64 = false, display = true;
    UINT acp = 0;
};

// Why `group` cannot run against `exe` here, or "" when it can.
std::string skip_reason(const kit& k, const std::string& exe, const e2e_group& g) {
    const std::string group = g.name;
    bool legacy = exists(join_path(k.self_dir, exe + "-legacy.exe"));
    if (g.scope == TWO_WIDTHS && !k.os64) return "needs 64-bit Windows, to start a child of each width";
    if (group == "batch-block")
        return "it would replace this system's command interpreter: it runs on the project's own test machines only";
    if (group == "system32")
        return "it would put a program into this system's 64-bit system folder: it runs on the project's own test "
               "machines only";
    if (group == "utf8-932")
        return "the utf8 group's cases again under code page 932, which the project's own test machines set; "
               "here the utf8 group ran them under this system's code page (no fault)";
    if (group == "cp932" || group == "cp1252" || group == "bytes932" || group == "bytes1252") {
        UINT want = group.find("932") != std::string::npos ? 932 : 1252;
        if (k.acp != want)
            return "needs the ANSI code page " + std::to_string(want) + "; this system's is " + std::to_string(k.acp);
        if (group[0] == 'c' && !legacy) return "needs " + exe + "-legacy.exe of the check kit beside check.exe";
    }
    if (group == "utf8" && !legacy) return "needs " + exe + "-legacy.exe of the check kit beside check.exe";
    if (group == "widths" && !exists(join_path(k.self_dir, "reporter64.exe")))
        return "needs reporter64.exe of the check kit";
    if (group == "display" && k.wine && !k.display)
        return "no display: without one, Wine gives no console a window";
    return "";
}

// ---- a stop part way, and what an earlier stop left ------------------------

std::string g_work;          // the work folder, once made
HANDLE g_work_mark = nullptr;  // its mark, held open while the check runs

// Says each of `paths` on a line of its own after `lead`, whole: a path
// broken at its spaces cannot be copied from the console.
void say_paths(const std::string& lead, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::string text = wrapped("", lead, 0);
    for (const std::string& p : paths) text += "  " + p + "\n";
    say_text(text);
}

// The work folder, with the mark let go first (it is removed last); what
// no run made is said and stays.
bool remove_work(std::vector<std::string>* in_use) {
    if (g_work_mark) CloseHandle(g_work_mark);
    g_work_mark = nullptr;
    close_made_list();
    std::vector<std::string> not_made;
    bool gone = g_work.empty() || remove_tree(g_work, &not_made, in_use);
    say_paths(k_said_left_not_made, not_made);
    return gone || (in_use->empty() && !not_made.empty());
}

// Ctrl+C, Ctrl+Break or the console window closed: what the check started
// is ended (it is all in g_all_launches), its work folder removed, and the
// process ends as a console program that Ctrl+C ends does. The cases'
// thread stops at its next launch or case (park_if_stopping).
BOOL WINAPI on_stop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
    if (InterlockedExchange(&g_stopping, 1)) return TRUE;
    // The cases' thread first stops at its next case or launch (a case
    // takes well under a second), so that no process is being created
    // while the job is ended.
    for (int waited = 0; !g_parked && waited < 5000; waited += 20) Sleep(20);
    end_job(g_all_launches, 1, 10000);
    // A folder a case made outside the work folder (the drive root's).
    if (!g_outside_folder.empty()) remove_marked_empty_folder(g_outside_folder);
    // And those of the workers it ended, which let go of their marks.
    remove_stale_root_folders();
    // The report so far is no result: it says so.
    if (g_failure_copy) {
        std::fprintf(g_failure_copy, "\ncheck: stopped part way; this report holds no result\n");
        std::fflush(g_failure_copy);
    }
    std::vector<std::string> left;
    bool removed = remove_work(&left);
    say_f("\ncheck: stopped; the programs it started have ended, %s\n",
          removed ? "and its work folder is removed" : "but its work folder is still there:");
    if (!removed) say_f("  %s\n", g_work.c_str());
    say_paths("check: still in use there:", left);
    std::fflush(stdout);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

// Removes the work folders in `temp` (ending in a backslash) that earlier
// runs left when they were stopped without their handler (killed, or the
// machine turned off): launch-check-PID-TICKS, where no other check.exe
// runs as PID, and whose mark no running check holds (a check run under
// another name, or by a process number that the name does not give).
// (Process ids are reused, under Wine after every restart of its server:
// the ticks tell this run's folder from an earlier one's.)
void remove_earlier_runs(const std::wstring& temp, const std::string& own_folder) {
    WCHAR own[MAX_PATH];
    DWORD own_n = GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring own_name(own, own_n);
    own_name = own_name.substr(own_name.find_last_of(L"\\/") + 1);
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((temp + L"launch-check-*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = f.cFileName, rest = name.substr(13);
        size_t dash = rest.find(L'-');
        std::wstring digits = rest.substr(0, dash);
        // Only a folder of the check's own: no link, and marked so inside.
        if (!(f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || is_link(f.dwFileAttributes) ||
            dash == std::wstring::npos || digits.empty() ||
            digits.find_first_not_of(L"0123456789") != std::wstring::npos || digits.size() > 9 ||
            from_wide(name) == own_folder || !marked_as_own(temp + name))
            continue;
        DWORD pid = static_cast<DWORD>(std::stoul(digits));
        HANDLE p = pid == GetCurrentProcessId()
                       ? nullptr
                       : OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
        if (p) {
            WCHAR image[MAX_PATH];
            DWORD n = MAX_PATH;
            bool a_check = false;
            // A process that has ended but is still held open is no check
            // that runs.
            if (WaitForSingleObject(p, 0) == WAIT_TIMEOUT && QueryFullProcessImageNameW(p, 0, image, &n)) {
                std::wstring running(image, n);
                running = running.substr(running.find_last_of(L"\\/") + 1);
                a_check = CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, running.c_str(), -1, own_name.c_str(),
                                         -1) == CSTR_EQUAL;
            }
            CloseHandle(p);
            if (a_check) continue;  // another check, still running
        }
        std::wstring gone = temp + name;
        // Marked, but not as the check makes its folders: another user's
        // (anyone may make folders in %ProgramData%), never entered.
        char why[200];
        if (!folder_is_own(gone.c_str(), why)) {
            say_paths(std::string(k_said_not_own) + " (" + why + "):",
                      {from_wide(gone)});
            continue;
        }
        // What the killed run started may still be ending.
        end_programs_from(gone.c_str());
        std::vector<std::string> not_made, in_use;
        bool removed = remove_own_work_folder(L"\\\\?\\" + gone, 5000, &not_made, &in_use);
        say_paths(removed ? k_said_removed_earlier : k_said_not_all_removed,
                  {from_wide(gone)});
        say_paths(k_said_left_not_made, not_made);
    } while (FindNextFileW(h, &f));
    FindClose(h);
}

// ---- what the run says, in the order of its groups -------------------------

std::FILE* g_report = nullptr;   // check-report.txt
bool g_skips_listed = false;     // --allow-skip given
std::vector<std::string> g_allowed;  // the skips it lists
int g_skipped = 0;
int g_jobs = 0;                  // --jobs N; 0 until set: one per processor
bool g_jobs_given = false;

// On the console and in the report: `format` takes two strings.
void both(const char* format, const std::string& a, const std::string& b = "") {
    say_f(format, a.c_str(), b.c_str());
    if (g_report) std::fprintf(g_report, format, a.c_str(), b.c_str());
}

// A skip where the caller listed the skips: a failure unless listed.
void skip_listed(const std::string& where, const std::string& group, const std::string& why) {
    if (!g_skips_listed) return;
    check_true(where, "skipped, and --allow-skip does not list " + group + ":",
               std::find(g_allowed.begin(), g_allowed.end(), group) != g_allowed.end(), why);
}

// One unit, once it and all before it ended: its exe's line, what its
// worker said and its failures (a unit run here said them as they came),
// then its count or its skip.
void show_unit(const kit_unit& u) {
    if (!u.header.empty()) both("%s%s", u.header);
    if (!u.group) {
        if (!u.skipped.empty()) {
            both("  skipped: %s\n%s", u.skipped);
            skip_listed(u.exe, "(every group)", u.skipped);
            g_skipped++;
        }
        return;
    }
    const std::string group = u.group->name;
    if (!u.skipped.empty()) {
        char lead[40];
        std::snprintf(lead, sizeof lead, "  %-12s skipped:", group.c_str());
        both("%s%s", wrapped(lead, u.skipped, 16));
        skip_listed(u.exe + "/" + group, group, u.skipped);
        g_skipped++;
        return;
    }
    say_text(u.said);
    if (g_report) std::fputs(u.failures.c_str(), g_report);
    g_totals.passed += u.counts.passed;
    g_totals.failed += u.counts.failed;
    g_totals.launches += u.counts.launches;
    g_totals.second_tries += u.counts.second_tries;
    if (u.status == 77) {
        both("  %-12s skipped: %s\n", group, "not this system's ANSI code page");
        skip_listed(u.exe + "/" + group, group, "not this system's ANSI code page");
        g_skipped++;
        return;
    }
    int second = u.counts.second_tries;
    check_true(u.exe + "/" + group, "at most " + std::to_string(k_second_tries_allowed) +
               " launches tried a second time", second <= k_second_tries_allowed, std::to_string(second));
    char counts[96];
    std::snprintf(counts, sizeof counts, "%d passed, %d failed%s", u.counts.passed, u.counts.failed,
                  second ? (", " + std::to_string(second) + " tried a second time").c_str() : "");
    both("  %-12s %s\n", group, counts);
    std::fflush(stdout);
}

}  // namespace

void remove_group_cases(const std::string& group) {
    std::string dir = group_cases_folder(group);
    std::wstring work = made_list_folder(), w = to_wide(dir);
    std::vector<std::string> not_made, in_use;
    // (A group's folder is below the work folder; what stays in it is
    // said once the whole folder is removed.)
    if (!work.empty() && w.size() > work.size() + 1 && w.compare(0, work.size(), work) == 0)
        remove_made(L"\\\\?\\" + work, w.substr(work.size() + 1), &not_made, &in_use);
}

int main(int argc, char** argv) {
    run_inside_a_job_of_its_own();
    kit k;
    bool keep = false;
    std::vector<std::string> only;     // --group NAME: these groups alone
    // The arguments as UTF-16, as the user typed them: a FOLDER may be
    // named in any script.
    (void)argv;
    int wargc = 0;
    LPWSTR* wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
    std::vector<std::string> args;
    for (int i = 0; wargv && i < wargc; i++) args.push_back(from_wide(wargv[i]));
    argc = static_cast<int>(args.size());
    // A worker of a run side by side: one group against one exe.
    if (argc > 1 && args[1] == "--worker") return run_worker(std::vector<std::string>(args.begin() + 2, args.end()));
    auto is_group = [](const std::string& name) {
        for (const e2e_group& g : e2e_groups())
            if (name == g.name) return true;
        return false;
    };
    for (int i = 1; i < argc; i++) {
        std::string a = args[i];
        if (a == "--keep") keep = true;
        else if (a == "--allow-skip" && i + 1 < argc) {
            g_skips_listed = true;
            std::string list = args[++i] + ",";
            for (size_t at = 0, comma; (comma = list.find(',', at)) != std::string::npos; at = comma + 1)
                if (comma > at) g_allowed.push_back(list.substr(at, comma - at));
        }
        else if (a == "--jobs" && i + 1 < argc && !args[i + 1].empty() && args[i + 1].size() < 4 &&
                 args[i + 1].find_first_not_of("0123456789") == std::string::npos && std::stoi(args[i + 1]) >= 1) {
            g_jobs = std::stoi(args[++i]);
            g_jobs_given = true;
        }
        else if (a == "--group" && i + 1 < argc) only.push_back(args[++i]);
        else if (!a.empty() && a[0] != '-' && is_group(a)) only.push_back(a);
        else if (k.folder.empty() && !a.empty() && a[0] != '-') k.folder = a;
        else {
            say_f("usage: check [FOLDER] [GROUP...] [--keep] [--allow-skip GROUP,...] [--jobs N]\n");
            return 2;
        }
    }
    if (g_jobs == 0) g_jobs = processors();
    // The most a wait can watch at once.
    if (g_jobs > MAXIMUM_WAIT_OBJECTS) g_jobs = MAXIMUM_WAIT_OBJECTS;
    for (const std::string& name : g_allowed) {
        if (!is_group(name)) {
            say_f("check: no group named %s (in --allow-skip)\n", name.c_str());
            return 2;
        }
    }
    for (const std::string& name : only) {
        if (!is_group(name)) {
            say_f("check: no group named %s\n", name.c_str());
            return 2;
        }
    }
    WCHAR self[MAX_PATH];
    DWORD self_n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    k.self_dir = folder_of(from_wide(std::wstring(self, self_n)));
    std::vector<std::string> looked;
    if (k.folder.empty()) {
        looked = places_to_look(k.self_dir);
        k.folder = looked[0];
        for (const std::string& place : looked)
            if (has_launchers(place)) {
                k.folder = place;
                break;
            }
    } else {
        k.folder = full_path(k.folder);
        looked = {k.folder};
    }
    if (!has_launchers(k.folder)) {
        std::string where = looked[0];
        for (size_t i = 1; i < looked.size(); i++) where += " nor in " + looked[i];
        say_f("%s", wrapped("", "check: found no launcher exe (launch.exe, launch64.exe and the others) in " +
                                          where + ", so nothing was checked.", 0).c_str());
        say_f("\n%s", wrapped("", "Unzip the release ZIP and the check ZIP into one folder (or each "
                                         "into the folder Explorer proposes, side by side), then run "
                                         "check\\check.exe; or run check.exe FOLDER, naming the folder "
                                         "that holds launch.exe.", 0).c_str());
        return 2;
    }
    k.wine = wine_version() != nullptr;
    k.os64 = system_is_64_bit();
    k.acp = GetACP();
    k.display = GetEnvironmentVariableA("DISPLAY", nullptr, 0) != 0;
    std::string how;
    std::string temp = work_root(&how);
    if (temp.empty()) {
        say_f("%s", wrapped("", "check: found no folder to work in: " + how + ".", 0).c_str());
        return 2;
    }
    char ticks[16];
    std::snprintf(ticks, sizeof ticks, "%lx", static_cast<unsigned long>(GetTickCount()));
    std::string own_folder = "launch-check-" + std::to_string(GetCurrentProcessId()) + "-" + ticks;
    remove_earlier_runs(to_wide(temp), own_folder);
    k.work = join_path(temp, own_folder);
    // Everything it starts, in one job of its own that ends with it.
    g_all_launches = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK;
    SetInformationJobObject(g_all_launches, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    // Only this user may open it: other users may make folders in
    // %ProgramData%, and the cases run programs from this one.
    if (!make_own_folder(to_wide(k.work).c_str())) {
        say_f("%s", wrapped("", "check: could not make its work folder " + k.work + " (error " +
                                    std::to_string(GetLastError()) + ").", 0).c_str());
        return 2;
    }
    g_work_mark = hold_mark(to_wide(k.work));
    keep_made_list(k.work);
    g_work = k.work;
    SetConsoleCtrlHandler(on_stop, TRUE);

    // Beside check.exe; where that folder takes no file, in the user's own
    // %TEMP% (whatever its name: the report is written by its UTF-16 path),
    // never in the shared folder the work may be in.
    std::string report_path = join_path(k.self_dir, "check-report.txt");
    std::FILE*& report = g_report;
    report = _wfopen(to_wide(report_path).c_str(), L"w");
    if (!report) {
        WCHAR own_temp[MAX_PATH];
        DWORD n = GetTempPathW(MAX_PATH, own_temp);
        report_path = n && n < MAX_PATH ? from_wide(std::wstring(own_temp, n)) + "check-report.txt" : "";
        report = report_path.empty() ? nullptr : _wfopen(to_wide(report_path).c_str(), L"w");
    }
    g_failure_copy = report;
    both("system:          %s%s\n", system_line(), k.os64 ? ", 64-bit" : ", 32-bit");
    both("code pages:      ANSI %s, OEM %s\n", std::to_string(k.acp), std::to_string(GetOEMCP()));
    both("in a job:        %s%s\n", in_a_job() ? "yes" : "no");
    both("exes from:       %s%s\n", k.folder);
    both("groups at once:  %s%s\n", std::to_string(g_jobs),
         g_jobs_given ? "" : " (one per processor; --jobs N sets it)");
    if (!how.empty()) both("%s%s", wrapped("work folder in:  ", temp + ": " + how, 17));
    // Where the platforms are known to differ, what the checks accept here.
    if (report) {
        static const char* const kinds[] = {"Windows", "Wine 8", "Wine 10"};
        std::fprintf(report, "\naccepted on %s where platforms differ:\n", kinds[running_on()]);
        for (size_t i = 0; i < k_platform_difference_count; i++) {
            const platform_difference& d = k_platform_differences[i];
            bool no_display = running_on() == ON_WINE_10 && d.accepted_without_display && !has_display();
            std::fprintf(report, "  %s: '%s'; %s\n", d.what, printable(accepted(d.id)).c_str(),
                         no_display ? d.without_display : d.does[running_on()]);
        }
    }
    char access[200];
    check_difference("check", OWN_FOLDER_ACCESS, describe_folder_access(to_wide(k.work).c_str(), access));
    // And as asked of the system, which Wine's read-back cannot show.
    check_bytes("check", "the work folder's access list, as made", k_own_folder_as_made,
                describe_own_folder_descriptor(access));
    std::fflush(stdout);

    // The exes, the kit's copies of them without the UTF-8 code page, and
    // the reporters (the cases name them on command lines), side by side in
    // the work folder, as the groups expect them.
    std::string exes_dir = join_path(k.work, "exes");
    make_directory(exes_dir);
    for (const product_exe& e : k_product_exes) {
        std::string exe = e.name;
        if (!kit_checks(e) || !exists(join_path(k.folder, exe + ".exe"))) continue;
        copy_file_u(join_path(k.folder, exe + ".exe"), join_path(exes_dir, exe + ".exe"));
        if (exists(join_path(k.self_dir, exe + "-legacy.exe")))
            copy_file_u(join_path(k.self_dir, exe + "-legacy.exe"), join_path(exes_dir, exe + "-legacy.exe"));
    }
    for (const char* r : {"reporter", "reporter-gui", "reporter64", "reporter64-gui", "areporter", "areporter64"})
        if (exists(join_path(k.self_dir, std::string(r) + ".exe")))
            copy_file_u(join_path(k.self_dir, std::string(r) + ".exe"), join_path(exes_dir, std::string(r) + ".exe"));
    std::string r32 = join_path(exes_dir, "reporter.exe"), r64 = join_path(exes_dir, "reporter64.exe");

    // Every group against every exe, in order: what runs, and what is
    // skipped with its reason.
    std::vector<kit_unit> units;
    bool windows_shown = false;
    for (const product_exe& e : k_product_exes) {
        if (!kit_checks(e)) continue;
        std::string exe = e.name;
        if (!exists(join_path(k.folder, exe + ".exe"))) continue;
        bool wide = e.width == 64;
        kit_unit head;
        head.exe = exe;
        head.header = "\n" + exe + ".exe\n";
        head.group = nullptr;
        if (wide && !k.os64) {
            head.skipped = "a 64-bit exe does not run on 32-bit Windows";
            units.push_back(head);
            continue;
        }
        e2e_target t;
        t.launcher = join_path(exes_dir, exe + ".exe");
        t.reporter = wide ? r64 : r32;
        t.reporter_other = exists(wide ? r32 : r64) ? (wide ? r32 : r64) : "";
        t.work = join_path(k.work, "cases");
        for (const e2e_group& g : e2e_groups()) {
            std::string group = g.name;
            if (g.scope == WAITING_EXES && !e.waits) continue;
            if (!only.empty() && std::find(only.begin(), only.end(), group) == only.end()) continue;
            kit_unit u;
            u.exe = exe;
            u.header = head.header;
            head.header.clear();
            u.group = &g;
            u.skipped = skip_reason(k, exe, g);
            u.target = t;
            // The code-page lookup groups are about the copy that keeps the
            // system's ANSI code page, as Windows before 10 1903 run the exe.
            if (group.compare(0, 2, "cp") == 0) u.target.launcher = join_path(exes_dir, exe + "-legacy.exe");
            u.dir = join_path(join_path(k.work, "units"), std::to_string(units.size()));
            if (u.skipped.empty() && group == "display" && !k.wine && !e.hides_console) windows_shown = true;
            units.push_back(u);
        }
        if (!head.header.empty()) units.push_back(head);  // every group left out by the groups named
    }
    if (windows_shown) say_f("\ndisplay: console windows will appear and close again\n");
    std::fflush(stdout);
    if (g_jobs == 1) {
        // One after another, in this process, each as it comes.
        for (kit_unit& u : units) {
            if (u.group && u.skipped.empty()) {
                if (!u.header.empty()) both("%s%s", u.header);
                u.header.clear();
                std::fflush(stdout);
                set_e2e_target(u.target);
                check_totals before = g_totals;
                u.status = u.group->run();
                u.counts.passed = g_totals.passed - before.passed;
                u.counts.failed = g_totals.failed - before.failed;
                u.counts.launches = g_totals.launches - before.launches;
                u.counts.second_tries = g_totals.second_tries - before.second_tries;
                g_totals = before;
                if (!keep) remove_group_cases(u.group->name);
            }
            show_unit(u);
        }
    } else {
        // The workers run from a copy in the work folder: one created,
        // suspended, but not yet in the job when the check is killed stays
        // so, and the run that removes this folder ends it by its image.
        WCHAR self[MAX_PATH];
        DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring worker = to_wide(join_path(k.work, "check-worker.exe"));
        note_made_w(worker);
        if (!CopyFileW(std::wstring(self, n).c_str(), worker.c_str(), TRUE)) worker.assign(self, n);
        // The workers take this program's standard handles as theirs.
        for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE})
            if (HANDLE h = GetStdHandle(which)) inheritable(h);
        run_side_by_side(&units, g_jobs, keep, worker, show_unit);
    }
    g_failure_copy = nullptr;
    if (keep) {
        // Kept, the folder is the user's: without its mark no later run
        // takes it for one that a stopped run left, and removes it.
        if (g_work_mark) CloseHandle(g_work_mark);
        g_work_mark = nullptr;
        close_made_list();
        DeleteFileW((to_wide(k.work) + L"\\" + k_owner_name).c_str());
        remove_made_lists(to_wide(k.work));
        say_f("\nwork folder kept: %s\n", k.work.c_str());
    } else {
        std::vector<std::string> left;
        if (!remove_work(&left)) {
            // A file still in use: a program of a case still runs.
            std::string detail = k.work + " is still there, holding:";
            for (const std::string& l : left) detail += "\n  " + l;
            check_true("check", "work folder removed", false, detail);
        }
    }
    char closing[96];
    std::snprintf(closing, sizeof closing, "%d passed, %d failed", g_totals.passed, g_totals.failed);
    std::string skips = "groups skipped: " + std::to_string(g_skipped) + (g_skipped ? ", each with its reason above" : "");
    if (report) {
        std::fprintf(report, "\n%s\n%s\n", skips.c_str(), closing);
        std::fclose(report);
    }
    // The closing count comes last.
    // Each path whole, on a line of its own: one broken at its spaces
    // cannot be copied from the console.
    say_f("\n%s  %s\n", wrapped("", "The result is the last line below and the report, which also lists every "
                                     "failure; keep both:", 0).c_str(), report_path.c_str());
    say_f("%s\n%s\n", skips.c_str(), closing);
    return g_totals.failed == 0 && g_totals.passed > 0 ? 0 : 1;
}
