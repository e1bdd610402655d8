// End-to-end cases for CTest: one group against one launcher exe.
// Usage: e2e LAUNCH.EXE REPORTER.EXE GROUP [OTHER-WIDTH-REPORTER.EXE]
// Exit status 0 when every check passed, 77 (CTest's skip) when the group
// cannot run on this system, 1 otherwise.
#include <cstdio>
#include <string>

#include "groups.h"
#include "rig.h"

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::printf("usage: e2e LAUNCH.EXE REPORTER.EXE GROUP [OTHER-WIDTH-REPORTER.EXE]\n");
        return 2;
    }
    // The cases' folders go beside e2e.exe, in its build folder, wherever
    // it was started from: never into the sources.
    char self[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string own(self, n);
    own = own.substr(0, own.find_last_of("\\/"));
    e2e_target t;
    t.launcher = windows_path(argv[1]);
    t.reporter = windows_path(argv[2]);
    if (argc == 5) t.reporter_other = windows_path(argv[4]);
    t.work = join_path(own, "e2e-work");
    set_e2e_target(t);
    for (const e2e_group& g : e2e_groups()) {
        if (argv[3] != std::string(g.name)) continue;
        if (g.run() == 77) return 77;
        return finish_checks();
    }
    std::printf("unknown group %s\n", argv[3]);
    return 2;
}
