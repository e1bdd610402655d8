// The main job's demonstration: starts the reporter through a launcher exe
// by its bare name, found on PATH, as a shortcut or Explorer would (UTF-16
// command line, no console), waits for it, and prints what it received.
// For launchwait also the child's status passed back, and the line for a
// program that does not exist.
// Usage: show LAUNCH.EXE REPORTER.EXE; the argument text is SHOW_TEXT's
// value (an environment variable keeps it exact, in any script).
#include <cstdio>

#include "product_table.h"
#include "rig.h"

namespace {

std::string full(const std::string& p) {
    char buf[MAX_PATH];
    DWORD n = GetFullPathNameA(windows_path(p).c_str(), sizeof buf, buf, nullptr);
    return std::string(buf, n);
}

std::string env_utf8(const wchar_t* name) {
    wchar_t buf[8192];
    DWORD n = GetEnvironmentVariableW(name, buf, 8192);
    return n && n < 8192 ? from_wide(std::wstring(buf, n)) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::printf("usage: show LAUNCH.EXE REPORTER.EXE (argument text in SHOW_TEXT)\n");
        return 2;
    }
    std::string launcher = full(argv[1]);
    std::string reporter = full(argv[2]);
    std::string text = env_utf8(L"SHOW_TEXT");
    std::string own = launcher.substr(launcher.find_last_of('\\') + 1);
    // Whether it waits comes from the build's list of exes.
    bool wait = false;
    for (const product_exe& e : k_product_exes)
        if (own == std::string(e.name) + ".exe") wait = e.waits;
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    // An empty current directory, so that the name is found on PATH.
    std::string dir = join_path(cwd, "show-work");
    make_directory(dir);
    std::string reporter_dir = reporter.substr(0, reporter.find_last_of('\\'));
    std::string name = reporter.substr(reporter_dir.size() + 1);
    name = name.substr(0, name.rfind('.'));

    launch_request req;
    req.launcher = launcher;
    req.wide = true;  // as Explorer, Task Scheduler and PowerShell start programs
    // The launcher's command line begins with its own file name.
    req.command_line = own + " " + name + (text.empty() ? "" : " " + text);
    req.directory = dir;
    // As from a shortcut: the launcher is attached to no console.
    req.creation_flags = DETACHED_PROCESS;
    req.set_env.push_back({"PATH", reporter_dir + ";C:\\windows\\system32"});
    if (wait) req.set_env.push_back({"REPORTER_EXIT", "7"});
    req.child_expected = true;
    std::string report = join_path(dir, "show-report.txt");
    launch_result r = run_launch(req, report);
    std::printf("launcher command line: %s\n", req.command_line.c_str());
    std::printf("current directory:     %s\n", dir.c_str());
    std::printf("PATH:                  %s;C:\\windows\\system32\n", reporter_dir.c_str());
    if (!r.has_report) {
        std::printf("the program did not run (launcher status %lu)\n", r.launcher_exit);
        return 1;
    }
    std::printf("program started:       %s\n", r.report["module_w"].c_str());
    std::printf("its command line:      %s\n", r.report["command_line_w"].c_str());
    std::printf("its current directory: %s\n", r.report["directory"].c_str());
    std::printf("it has a console:      %s\n", r.report["console"] == "y" ? "yes" : "no");
    std::printf("with a window:         %s\n", r.report["console_window"] == "y" ? "yes" : "no");
    // The handle block's first four bytes count the file handles handed on.
    std::string block = r.report["block"];
    unsigned count = block.size() >= 4 ? static_cast<unsigned char>(block[0]) : 0;
    std::printf("handles handed on:     %u (its standard input, output and error)\n", count);
    bool ok = true;
    if (!wait) {
        std::printf("launcher exit status:  %lu (it ended at once)\n", r.launcher_exit);
        return r.launcher_exit == 0 ? 0 : 1;
    }
    std::printf("launcher exit status:  %lu (the program's own: it ended with 7)\n", r.launcher_exit);
    ok = r.launcher_exit == 7;

    // A program that does not exist: 127 and one line on standard error.
    HANDLE err_read, err_write;
    make_pipe(&err_read, &err_write);
    launch_request missing;
    missing.launcher = launcher;
    missing.wide = true;
    missing.command_line = own + " no-such-program x";
    missing.directory = dir;
    missing.creation_flags = DETACHED_PROCESS;
    missing.set_env.push_back({"PATH", reporter_dir});
    give_std(&missing, nullptr, nullptr, err_write);
    launch_result m = run_launch(missing, report);
    CloseHandle(err_write);
    std::string line = read_pipe(err_read);
    CloseHandle(err_read);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::printf("\nlauncher command line: %s\n", missing.command_line.c_str());
    std::printf("launcher exit status:  %lu (not found)\n", m.launcher_exit);
    std::printf("its standard error:    %s\n", line.c_str());
    return ok && m.launcher_exit == 127 ? 0 : 1;
}
