// End-to-end cases for CTest, or by hand: groups against one launcher exe.
// Usage: e2e LAUNCH.EXE REPORTER.EXE GROUP... [OTHER-WIDTH-REPORTER.EXE]
// Paths may be relative to the current folder. Exit status 0 when every
// check passed, 77 (CTest's skip) when a group cannot run on this system,
// 1 otherwise.
#include <cstdio>
#include <string>
#include <vector>

#include "groups/table.h"
#include "rig.h"

int main(int argc, char** argv) {
    const char* usage = "usage: e2e LAUNCH.EXE REPORTER.EXE GROUP... [OTHER-WIDTH-REPORTER.EXE]\n";
    if (argc < 4) {
        say_f("%s", usage);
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
    std::vector<const e2e_group*> chosen;
    for (int i = 3; i < argc; i++) {
        std::string a = argv[i];
        if (a.size() > 4 && a.compare(a.size() - 4, 4, ".exe") == 0) {
            t.reporter_other = windows_path(a);
            continue;
        }
        const e2e_group* found = nullptr;
        for (const e2e_group& g : e2e_groups())
            if (a == g.name) found = &g;
        if (!found) {
            say_f("unknown group %s; the groups:", a.c_str());
            for (const e2e_group& g : e2e_groups()) say_f(" %s", g.name);
            say_f("\n%s", usage);
            return 2;
        }
        chosen.push_back(found);
    }
    t.work = join_path(own, "e2e-work");
    if (!set_e2e_target(t)) return 2;
    int ran = 0;
    for (const e2e_group* g : chosen)
        if (g->run() != 77) ran++;
    if (ran == 0) return 77;
    return finish_checks();
}
