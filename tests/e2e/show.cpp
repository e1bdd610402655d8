// Starts the reporter through a launcher exe by its bare name, found on
// PATH, waits for it, and prints what it received, its console and that
// console's window among it: the main job's demonstration.
// Usage: show LAUNCH.EXE REPORTER.EXE [ARGUMENT TEXT...]
#include <cstdio>

#include "rig.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: show LAUNCH.EXE REPORTER.EXE [ARGUMENT TEXT...]\n");
        return 2;
    }
    auto full = [](const std::string& p) {
        char buf[MAX_PATH];
        DWORD n = GetFullPathNameA(windows_path(p).c_str(), sizeof buf, buf, nullptr);
        return std::string(buf, n);
    };
    std::string launcher = full(argv[1]);
    std::string reporter = full(argv[2]);
    std::string text;
    for (int i = 3; i < argc; i++) text += (i > 3 ? " " : "") + std::string(argv[i]);
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(sizeof cwd, cwd);
    // An empty current directory, so that the name is found on PATH.
    std::string dir = join_path(cwd, "show-work");
    make_directory(dir);
    std::string reporter_dir = reporter.substr(0, reporter.find_last_of('\\'));
    std::string name = reporter.substr(reporter_dir.size() + 1);
    name = name.substr(0, name.rfind('.'));
    char path[8192];
    DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
    launch_request req;
    req.launcher = launcher;
    // The launcher's command line begins with its own file name.
    std::string own = launcher.substr(launcher.find_last_of('\\') + 1);
    req.command_line = own + " " + name + (text.empty() ? "" : " " + text);
    req.directory = dir;
    // As from a shortcut: the launcher is attached to no console.
    req.creation_flags = DETACHED_PROCESS;
    req.set_env.push_back({"PATH", reporter_dir + (n && n < sizeof path ? ";" + std::string(path, n) : "")});
    std::string report = join_path(dir, "show-report.txt");
    launch_result r = run_launch(req, report);
    std::printf("launcher command line: %s\n", printable(req.command_line).c_str());
    std::printf("current directory:     %s\n", dir.c_str());
    std::printf("PATH starts with:      %s\n", reporter_dir.c_str());
    std::printf("launcher exit status:  %lu\n", r.launcher_exit);
    std::printf("processes in the tree: %d\n", r.processes);
    if (!r.has_report) {
        std::printf("the child did not run\n");
        return 1;
    }
    std::printf("child module:          %s\n", r.report["module"].c_str());
    std::printf("child command line:    %s\n", printable(r.report["command_line"]).c_str());
    std::printf("child directory:       %s\n", r.report["directory"].c_str());
    std::printf("child has a console:   %s\n", r.report["console"] == "y" ? "yes" : "no");
    std::printf("console has a window:  %s\n", r.report["console_window"] == "y" ? "yes" : "no");
    std::string block = r.report["block"];
    std::printf("child handle block:    %u bytes:", static_cast<unsigned>(block.size()));
    for (unsigned char c : block) std::printf(" %02X", c);
    std::printf("\n");
    return r.launcher_exit == 0 ? 0 : 1;
}
