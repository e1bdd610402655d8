// Consoles and their windows (needs a display): which child gets a console,
// and which console gets a window.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"
#include "product_table.h"

namespace {

// Which child gets a console, and which console gets a window: launch.exe
// gives a console child a console of its own with a window, launchw.exe
// one without; a GUI child gets neither from either. A batch file's
// programs share the console of its command interpreter.
struct console_row {
    const char* name;
    const char* child;       // "rep": the console reporter, "gui": the GUI one, "bat": a batch running rep
    const char* console[2];  // console, window: "yy", "yn", "nn"; for launch.exe, then launchw.exe
};

const console_row k_console_rows[] = {
    {"console-child",  "rep", {"yy", "yn"}},
    {"batch-child",    "bat", {"yy", "yn"}},
    {"gui-child",      "gui", {"nn", "nn"}},
};

void console_windows() {
    // Without a display Wine gives no console a window, and every row would
    // pass for launchw.exe whatever it did: the display must be there.
    if (GetEnvironmentVariableA("DISPLAY", nullptr, 0) == 0 && running_on_wine()) {
        check_true("display", "DISPLAY is set (the test starts a virtual X server)", false);
        return;
    }
    // The control: an exe of the same build beside the launcher that shows
    // consoles and does not wait (launch.exe, creation flags 0) gives a
    // console child a console with a window. Without that the display shows
    // no windows, and a launcher that gave every console one would pass the
    // rows below as launchw.exe.
    std::string dir = g_launcher.substr(0, g_launcher.find_last_of('\\') + 1);
    std::string control_exe;
    for (const product_exe& e : k_product_exes)
        if (control_exe.empty() && std::string(e.suffix) == g_exe->suffix && !e.hides_console && !e.waits)
            control_exe = dir + e.name + ".exe";
    check_true("display", "an exe of the build that shows consoles, as the control", !control_exe.empty());
    if (control_exe.empty()) return;
    const std::vector<std::pair<std::string, const console_row*>> runs = [&] {
        static const console_row control = {"control-flags-0-launcher", "rep", {"yy", "yy"}};
        std::vector<std::pair<std::string, const console_row*>> v = {{control_exe, &control}};
        for (const console_row& row : k_console_rows) v.push_back({g_launcher, &row});
        return v;
    }();
    for (const auto& run : runs) {
        const console_row& row = *run.second;
        case_dir c = make_case("display", row.name);
        std::string child = c.reporter;
        if (std::string(row.child) == "gui") {
            child = join_path(c.dir, "repgui.exe");
            copy_file(g_reporter_gui, child);
        } else if (std::string(row.child) == "bat") {
            place(c, {"run.bat", BAT});
            child = join_path(c.dir, "run.bat");
        }
        launch_request req;
        req.launcher = run.first;
        req.command_line = "launch.exe " + child + " x";
        req.directory = c.dir;
        // As from a shortcut: the launcher is attached to no console. (Wine
        // would otherwise pass on the rig's own console, or its lack of one,
        // through the GUI launcher; Windows does not.)
        req.creation_flags = DETACHED_PROCESS;
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::string where = std::string("display/") + row.name;
        check_true(where, "launcher exit status 0 and the tree ended", r.started && !r.timed_out && r.launcher_exit == 0);
        check_true(where, "child ran and reported", r.has_report);
        check_bytes(where, "console, window", row.console[g_no_window ? 1 : 0],
                    r.report["console"] + r.report["console_window"]);
    }
}

}  // namespace

int display_group() {
    console_windows();
    return 0;
}
