// Starts a program through launch.exe, waits for it, and prints what the
// reporter child received: the main job's demonstration.
// Usage: show LAUNCH.EXE REPORTER.EXE [ARGUMENT TEXT...]
#include <cstdio>

#include "rig.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::printf("usage: show LAUNCH.EXE REPORTER.EXE [ARGUMENT TEXT...]\n");
        return 2;
    }
    std::string launcher = windows_path(argv[1]);
    std::string reporter = windows_path(argv[2]);
    std::string text;
    for (int i = 3; i < argc; i++) text += (i > 3 ? " " : "") + std::string(argv[i]);
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    launch_request req;
    req.launcher = launcher;
    req.command_line = "launch.exe " + reporter + (text.empty() ? "" : " " + text);
    req.directory = dir;
    std::string report = join_path(dir, "show-report.txt");
    launch_result r = run_launch(req, report);
    std::printf("launcher command line: %s\n", printable(req.command_line).c_str());
    std::printf("launcher exit status:  %lu\n", r.launcher_exit);
    std::printf("processes in the tree: %d\n", r.processes);
    if (!r.has_report) {
        std::printf("the child did not run\n");
        return 1;
    }
    std::printf("child module:          %s\n", r.report["module"].c_str());
    std::printf("child command line:    %s\n", printable(r.report["command_line"]).c_str());
    std::printf("child directory:       %s\n", r.report["directory"].c_str());
    std::string block = r.report["block"];
    std::printf("child handle block:    %u bytes:", static_cast<unsigned>(block.size()));
    for (unsigned char c : block) std::printf(" %02X", c);
    std::printf("\n");
    return r.launcher_exit == 0 ? 0 : 1;
}
