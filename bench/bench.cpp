// Times launches under a job object, from creation until the whole process
// tree has ended, interleaving the variants round by round, and prints the
// medians and their ratios. Usage: bench DIR ROUNDS SUFFIX
// DIR holds launchSUFFIX.exe, launchwSUFFIX.exe and launchwaitSUFFIX.exe (SUFFIX "" or "64"),
// empty.exe, minimal.exe, probes.exe (all of the bench's own width), the child copies
// (child.exe a GUI exe, console.exe a console one), path1 to path10 (the
// child in path10) and an empty cwd; in the 64-bit run also the 32-bit
// launch.exe, which then starts the 64-bit child.
#include <windows.h>

#include "product_table.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct variant {
    std::string name;
    std::string application;  // empty: the system searches the command line
    std::string command_line;
    std::string path;         // PATH for the started process
    std::vector<double> ms;
};

std::string env_with_path(const std::string& path) {
    std::string block;
    char* env = GetEnvironmentStringsA();
    for (const char* e = env; *e; e += strlen(e) + 1)
        if (_strnicmp(e, "PATH=", 5) != 0) block += std::string(e) + '\0';
    FreeEnvironmentStringsA(env);
    return block + "PATH=" + path + '\0' + '\0';
}

// Milliseconds from CreateProcess until every process of the tree ended;
// negative on a failure or time-out. Each variant starts detached, as from
// a shortcut or a scheduled task: with no console to pass on, a console
// child gets a console of its own (under Wine a console host process too).
double time_once(const variant& v, const std::string& dir) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
    JOBOBJECT_ASSOCIATE_COMPLETION_PORT assoc = {reinterpret_cast<PVOID>(1), port};
    SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &assoc, sizeof assoc);
    std::string env = env_with_path(v.path);
    std::vector<char> line(v.command_line.begin(), v.command_line.end());
    line.push_back(0);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    double result = -1;
    if (CreateProcessA(v.application.empty() ? nullptr : v.application.c_str(), line.data(), nullptr, nullptr,
                       FALSE, CREATE_SUSPENDED | DETACHED_PROCESS, &env[0], dir.c_str(), &si, &pi)) {
        AssignProcessToJobObject(job, pi.hProcess);
        ResumeThread(pi.hThread);
        DWORD message;
        ULONG_PTR key;
        LPOVERLAPPED data;
        while (GetQueuedCompletionStatus(port, &message, &key, &data, 10000)) {
            if (message == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
                QueryPerformanceCounter(&t1);
                result = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
                break;
            }
        }
        if (result < 0) TerminateJobObject(job, 1);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(job);
    CloseHandle(port);
    return result;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::printf("usage: bench DIR ROUNDS SUFFIX\n");
        return 2;
    }
    std::string dir = argv[1];
    int rounds = std::atoi(argv[2]);
    std::string suffix = argv[3];
    // This build's exes from the build's list; the PATH rows time its first.
    std::vector<const product_exe*> exes;
    for (const product_exe& e : k_product_exes)
        if (suffix == e.suffix) exes.push_back(&e);
    if (exes.empty()) {
        std::printf("bench: no product exe has the suffix '%s'\n", suffix.c_str());
        return 2;
    }
    std::string L = std::string(exes[0]->name) + ".exe";
    std::string ten;  // ten PATH directories; the child is in the tenth
    for (int i = 1; i <= 10; i++) ten += (i > 1 ? ";" : "") + dir + "\\path" + std::to_string(i);
    std::string sys = "C:\\windows\\system32";
    // PATH as long as a variable may be: thousands of missing directories,
    // then the tenth directory, which holds the child.
    std::string longest;
    int missing = 0;
    while (longest.size() + dir.size() + 24 < 32760) longest += "C:\\no\\d" + std::to_string(missing++) + ";";
    longest += dir + "\\path10";
    std::string child = dir + "\\child.exe", console = dir + "\\console.exe";
    std::vector<variant> vs = {
        {"empty exe (floor of any process)", dir + "\\empty.exe", "empty.exe", sys, {}},
        {"child started directly", child, "child.exe", sys, {}},
        {"empty exe again (its copy twin.exe)", dir + "\\twin.exe", "twin.exe", sys, {}},
        {"minimal launcher -> child", dir + "\\minimal.exe", "minimal.exe " + child, sys, {}},
        {"minimal launcher -> console child", dir + "\\minimal.exe", "minimal.exe " + console, sys, {}},
        {"launch -> child, 10th PATH dir", dir + "\\" + L, "launch.exe child", ten + ";" + sys, {}},
        {"launch -> child.exe, 32 KB PATH", dir + "\\" + L, "launch.exe child.exe", longest, {}},
        {"launch, name found nowhere", dir + "\\" + L, "launch.exe nosuchprogram", ten, {}},
        {"launch, nowhere, PATH + system32", dir + "\\" + L, "launch.exe nosuchprogram", ten + ";" + sys, {}},
        {"launch, empty command (no lookup)", dir + "\\" + L, "launch.exe", ten, {}},
        {"the same checks alone (lookup floor)", dir + "\\probes.exe", "probes.exe nosuchprogram", ten, {}},
        {"cmd /c start \"\" child", sys + "\\cmd.exe", "cmd /c start \"\" " + child, sys, {}},
    };
    // Each exe to a child, and each that ends at once to a console child.
    for (size_t i = exes.size(); i-- > 0;) {
        const product_exe& e = *exes[i];
        std::string file = dir + "\\" + e.name + ".exe", own = std::string(e.product) + ".exe ";
        auto at = vs.begin() + 4;
        if (!e.waits) at = vs.insert(at, {std::string(e.product) + " -> console child by file name", file, own + console, sys, {}});
        vs.insert(at, {std::string(e.product) + " -> child by file name", file, own + child, sys, {}});
    }
    if (!suffix.empty())
        vs.push_back({"32-bit launch.exe -> this child", dir + "\\launch.exe", "launch.exe " + child, sys, {}});
    // An earlier build beside it (bench/run.sh with LAUNCH_BENCH_BEFORE):
    // the same runs, interleaved with this build's.
    std::string before = dir + "\\launch-before.exe";
    bool has_before = GetFileAttributesA(before.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (has_before) {
        vs.push_back({"before: launch, name found nowhere", before, "launch.exe nosuchprogram", ten, {}});
        vs.push_back({"before: nowhere, PATH + system32", before, "launch.exe nosuchprogram", ten + ";" + sys, {}});
    }
    auto at = [&](const char* name) -> size_t {
        for (size_t i = 0; i < vs.size(); i++)
            if (vs[i].name == name) return i;
        std::printf("no variant %s\n", name);
        std::exit(2);
    };
    // Every variant runs in an empty current directory, so that a bare name
    // is found on PATH and nowhere else.
    std::string cwd = dir + "\\cwd";
    for (variant& v : vs) time_once(v, cwd);  // warm-up
    // Each round runs the variants in a new order, and each run starts
    // after a pause: a process tree that has just ended leaves Wine busy
    // for a while, which would otherwise favour whatever follows the
    // slowest variant.
    std::vector<size_t> order(vs.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    unsigned state = 12345;
    for (int r = 0; r < rounds; r++) {
        for (size_t i = order.size() - 1; i > 0; i--) {
            state = state * 1103515245u + 12345u;
            std::swap(order[i], order[(state >> 16) % (i + 1)]);
        }
        for (size_t k : order) {
            variant& v = vs[k];
            Sleep(40);
            double ms = time_once(v, cwd);
            if (ms < 0) {
                std::printf("FAILED: %s\n", v.name.c_str());
                return 1;
            }
            v.ms.push_back(ms);
        }
    }
    double empty = median(vs[at("empty exe (floor of any process)")].ms);
    double minimal = median(vs[at("minimal launcher -> child")].ms);
    double cmd = median(vs[at("cmd /c start \"\" child")].ms);
    auto quantile = [](std::vector<double> v, double q) {
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    };
    std::printf("%-40s %9s %9s %9s %9s %9s %9s\n", "variant (runs interleaved)", "p10 ms", "median", "p90 ms",
                "x empty", "x minimal", "x cmd");
    for (const variant& v : vs) {
        double m = median(v.ms);
        std::printf("%-40s %9.2f %9.2f %9.2f %9.3f %9.3f %9.3f\n", v.name.c_str(), quantile(v.ms, 0.1), m,
                    quantile(v.ms, 0.9), m / empty, m / minimal, m / cmd);
    }
    // Process creation under Wine spreads widely; the tenth percentile is
    // shown beside the median as the steadier figure.
    auto p10 = [&](size_t i) { return quantile(vs[i].ms, 0.1); };
    auto target = [&](const char* what, const char* a_name, const char* b_name, double limit) {
        size_t a = at(a_name), b = at(b_name);
        double by_median = median(vs[a].ms) / median(vs[b].ms), by_p10 = p10(a) / p10(b);
        std::printf("target %-52s median %6.3f  p10 %6.3f  (<= %.2f) %s\n", what, by_median, by_p10, limit,
                    by_median <= limit ? "met" : "MISSED");
    };
    std::printf("\n%s, %d rounds; the 32 KB PATH holds %d directories before the child's\n",
                sizeof(void*) == 8 ? "64-bit" : "32-bit", rounds, missing);
    target("launch by file name / minimal launcher", "launch -> child by file name", "minimal launcher -> child", 1.05);
    target("launch via 10th PATH dir / minimal launcher", "launch -> child, 10th PATH dir", "minimal launcher -> child", 1.10);
    target("launch found nowhere / empty exe", "launch, name found nowhere", "empty exe (floor of any process)", 1.05);
    // What the launcher does beyond the existence checks the rules require.
    target("launch found nowhere / the same checks alone", "launch, name found nowhere",
           "the same checks alone (lookup floor)", 1.05);
    target("launch by file name / cmd /c start", "launch -> child by file name", "cmd /c start \"\" child", 0.35);
    target("minimal launcher / cmd /c start (the floor)", "minimal launcher -> child", "cmd /c start \"\" child", 0.35);
    target("launchw / launch, console child by file name", "launchw -> console child by file name",
           "launch -> console child by file name", 1.05);
    target("launchw / launch, GUI child by file name", "launchw -> child by file name",
           "launch -> child by file name", 1.05);
    target("launchwait by file name / minimal launcher", "launchwait -> child by file name",
           "minimal launcher -> child", 1.05);
    target("empty exe's twin / empty exe (the noise)", "empty exe again (its copy twin.exe)",
           "empty exe (floor of any process)", 1.05);
    if (has_before) {
        target("before: launch found nowhere / empty exe", "before: launch, name found nowhere",
               "empty exe (floor of any process)", 1.05);
        target("before: nowhere, PATH + system32 / empty exe", "before: nowhere, PATH + system32",
               "empty exe (floor of any process)", 1.05);
        target("nowhere, PATH + system32 / empty exe", "launch, nowhere, PATH + system32",
               "empty exe (floor of any process)", 1.05);
    }
    if (!suffix.empty()) {
        // Of different widths: shows what a 32-bit launcher costs here, and
        // is held to nothing.
        size_t a = at("32-bit launch.exe -> this child"), b = at("minimal launcher -> child");
        std::printf("shown  %-52s median %6.3f  p10 %6.3f\n", "32-bit launch.exe -> 64-bit child / 64-bit minimal",
                    median(vs[a].ms) / median(vs[b].ms), p10(a) / p10(b));
    }
    return 0;
}
