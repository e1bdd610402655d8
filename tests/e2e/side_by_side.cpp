// The check kit's workers: the main check starts one per unit (a group
// against one exe), at most one per processor at a time; each runs its
// group as check.exe --jobs 1 would, with its cases in their own folders,
// launches and jobs, writes what it says, its failures and its counts
// into its own folder, which the main check reads once it ended, and
// removes its cases' folder (unless the run keeps its work folder).
#include "side_by_side.h"

#include <cstdio>
#include <cstring>

namespace {

const char k_said[] = "said.txt", k_failures[] = "failures.txt", k_result[] = "result.txt";

std::string in_dir(const std::string& dir, const char* name) { return join_path(dir, name); }

// The console's Ctrl+C and the window's close reach every process on it:
// a worker starts nothing more and leaves the stop to the main check,
// which ends the workers with everything they started.
BOOL WINAPI leave_the_stop_to_the_main_check(DWORD) {
    InterlockedExchange(&g_stopping, 1);
    return TRUE;
}

// A worker's command line: this program, "--worker" and the unit's words,
// each quoted (the work folder's paths are plain; this program's may not be).
std::wstring worker_line(const std::wstring& self, const kit_unit& u, bool keep) {
    std::wstring line = L"\"" + self + L"\" --worker";
    const std::string words[] = {u.group->name,
                                 u.target.launcher,
                                 u.target.reporter,
                                 u.target.reporter_other.empty() ? "-" : u.target.reporter_other,
                                 u.target.work,
                                 u.dir,
                                 keep ? "keep" : "remove"};
    for (const std::string& w : words) line += L" \"" + to_wide(w) + L"\"";
    return line;
}

// Starts the unit's worker into g_all_launches before it runs, with this
// program's standard handles (the cases give them to launchers as the
// check's own); false with the reason in `u->said`.
bool start_worker(kit_unit* u, bool keep, const std::wstring& self) {
    make_directory(u->dir);
    std::wstring line = worker_line(self, *u, keep);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    park_if_stopping();
    if (!CreateProcessW(self.c_str(), &line[0], nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                        &pi)) {
        u->said = "could not start its worker (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    AssignProcessToJobObject(g_all_launches, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    u->process = pi.hProcess;
    return true;
}

// Reads what the ended worker left. A worker that ended without its result
// (it crashed) is a failure of the unit.
void collect(kit_unit* u) {
    DWORD code = 0;
    GetExitCodeProcess(u->process, &code);
    CloseHandle(u->process);
    u->process = nullptr;
    u->ended = true;
    read_file(in_dir(u->dir, k_said), &u->said);
    read_file(in_dir(u->dir, k_failures), &u->failures);
    std::string result;
    int status = 0, passed = 0, failed = 0, launches = 0, second = 0;
    if (read_file(in_dir(u->dir, k_result), &result) &&
        std::sscanf(result.c_str(), "%d %d %d %d %d", &status, &passed, &failed, &launches, &second) == 5) {
        u->status = status;
        u->counts.passed = passed;
        u->counts.failed = failed;
        u->counts.launches = launches;
        u->counts.second_tries = second;
        return;
    }
    char line[160];
    std::snprintf(line, sizeof line, "FAIL %s/%s: its worker ended without its result (status 0x%lx)\n",
                  u->exe.c_str(), u->group->name, static_cast<unsigned long>(code));
    u->said += line;
    u->failures += line;
    u->counts.failed++;
}

}  // namespace

int processors() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    int n = static_cast<int>(info.dwNumberOfProcessors);
    return n < 1 ? 1 : n;
}

int run_worker(const std::vector<std::string>& args) {
    SetConsoleCtrlHandler(leave_the_stop_to_the_main_check, TRUE);
    if (args.size() != 7 || (args[6] != "keep" && args[6] != "remove")) return 2;
    const e2e_group* group = nullptr;
    for (const e2e_group& g : e2e_groups())
        if (args[0] == g.name) group = &g;
    if (!group) return 2;
    e2e_target t;
    t.launcher = args[1];
    t.reporter = args[2];
    t.reporter_other = args[3] == "-" ? "" : args[3];
    t.work = args[4];
    const std::string& dir = args[5];
    // The work folder holds the cases' folder (t.work) and the list of
    // the names the run makes, which this worker adds to.
    keep_made_list(t.work.substr(0, t.work.find_last_of('\\')));
    note_made(in_dir(dir, k_said));
    note_made(in_dir(dir, k_failures));
    std::FILE* said = std::fopen(in_dir(dir, k_said).c_str(), "wb");
    std::FILE* failures = std::fopen(in_dir(dir, k_failures).c_str(), "wb");
    if (!said || !failures) return 2;
    g_say_to = said;
    g_failure_copy = failures;
    bool target = set_e2e_target(t);
    int status = target ? group->run() : 2;
    if (target && args[6] == "remove") remove_group_cases(group->name);
    std::fclose(said);
    std::fclose(failures);
    g_say_to = nullptr;
    g_failure_copy = nullptr;
    char result[96];
    std::snprintf(result, sizeof result, "%d %d %d %d %d\n", status, g_totals.passed, g_totals.failed,
                  g_totals.launches, g_totals.second_tries);
    // Written last, whole: a worker that ends without it is a failure.
    return write_file(in_dir(dir, k_result), result) ? 0 : 2;
}

void run_side_by_side(std::vector<kit_unit>* units, int jobs, bool keep, const std::wstring& self,
                      void (*show)(const kit_unit&)) {
    std::vector<kit_unit>& u = *units;
    if (jobs > MAXIMUM_WAIT_OBJECTS) jobs = MAXIMUM_WAIT_OBJECTS;
    for (kit_unit& x : u)
        if (!x.group || !x.skipped.empty()) x.ended = true;
    size_t shown = 0;
    while (shown < u.size()) {
        // Start what may start while there is room: the FIRST groups' units
        // in order, then the others'; an ALONE unit once every other unit
        // ended, one at a time.
        int running = 0;
        bool others_left = false;
        for (const kit_unit& x : u) {
            if (x.process) running++;
            if (!x.ended && x.group->company != ALONE) others_left = true;  // (a skipped unit has ended)
        }
        for (group_company company : {FIRST, SIDE_BY_SIDE, ALONE})
            for (kit_unit& x : u) {
                if (x.ended || x.process || running >= jobs || g_stopping || x.group->company != company) continue;
                if (company == ALONE && (others_left || running)) continue;
                if (start_worker(&x, keep, self)) {
                    running++;
                } else {
                    x.ended = true;
                    x.failures = "FAIL " + x.exe + "/" + x.group->name + ": " + x.said + "\n";
                    x.said = x.failures;
                    x.counts.failed = 1;
                }
            }
        while (shown < u.size() && u[shown].ended) show(u[shown++]);
        if (shown >= u.size()) break;
        std::vector<HANDLE> waits;
        std::vector<kit_unit*> of;
        for (kit_unit& x : u)
            if (x.process) {
                waits.push_back(x.process);
                of.push_back(&x);
            }
        DWORD r = waits.empty() ? WAIT_TIMEOUT
                                : WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, 100);
        if (r < WAIT_OBJECT_0 + waits.size()) collect(of[r - WAIT_OBJECT_0]);
        else if (waits.empty()) Sleep(100);
        park_if_stopping();
    }
}
