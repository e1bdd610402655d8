// The 64-bit system folder, which only the 64-bit launchers see.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

// The 64-bit system directory: a 64-bit launcher finds what is there,
// a 32-bit one sees the 32-bit directory in its place and finds nothing.
void system32() {
    if (sizeof(void*) != 8) {
        check_true("system32", "this group runs from the 64-bit rig", false);
        return;
    }
    case_dir c = make_case("system32", "found-by-64-bit-only");
    std::string probe = "probe-" + g_launcher_name;
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    std::string placed = join_path(system, probe + ".exe");
    check_true("system32", "placed " + placed, copy_file(g_reporter, placed));
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + probe + " x";
    req.directory = c.dir;
    req.unset_env.push_back("PATH");
    req.set_env.push_back({"PATH", "C:\\windows\\system32"});
    req.child_expected = image_width(g_launcher) == 8;
    launch_result r = run_launch(req, c.report);
    std::string where = "system32/" + probe + " by a " + std::to_string(8 * image_width(g_launcher)) + "-bit launcher";
    if (image_width(g_launcher) == 8) {
        expect_started(where, r, probe + " x");
        check_bytes(where, "file started", "C:\\windows\\system32\\" + probe + ".exe", r.report["module"]);
    } else {
        expect_nothing_started(where, r, NOT_FOUND);
    }
}

}  // namespace

int system32_group() {
    system32();
    return 0;
}
