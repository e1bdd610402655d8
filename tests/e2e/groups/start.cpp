// What is started, and when the launcher ends: the file, the command line,
// the current directory, the tree; launchwait's status when nothing starts.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

void starts() {
    {
        case_dir c = make_case("start", "full-path");
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + c.reporter + " some args";
        req.directory = c.dir;
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        expect_started("start/full-path", r, c.reporter + " some args");
        check_bytes("start/full-path", "module started", c.reporter, r.report["module"]);
        check_bytes("start/full-path", "child's current directory", c.dir, r.report["directory"]);
        // The launcher and its child, then the platform's own processes of
        // the child's new console.
        check_bytes("start/full-path", "processes in the tree", "2", std::to_string(r.processes));
        check_difference("start/full-path",
                         g_no_window ? CONSOLE_HOST_OF_A_WINDOWLESS_CONSOLE : CONSOLE_HOST_OF_A_WINDOWED_CONSOLE,
                         std::to_string(r.console_hosts));
        check_difference("start/full-path", DESKTOP_IN_THE_JOB, std::to_string(r.desktops));
    }
    {
        // Nothing started, by full path: a file that is not there, a text
        // file named like a program, and a path longer than the system's
        // 260 characters (not found there, by the system's own word: 206).
        struct {
            const char* name;
            std::string file;
            bool text_file;
            outcome want;
        } rows[] = {
            {"missing-file", "missing.exe", false, NOT_FOUND},
            {"invalid-image", "bad.exe", true, NOT_A_PROGRAM},
            {"path-too-long", std::string(270, 'n') + ".exe", false, NAME_TOO_LONG},
        };
        for (const auto& row : rows) {
            case_dir c = make_case("start", row.name);
            std::string file = join_path(c.dir, row.file);
            if (row.text_file) write_file(file, "this is no program\r\n");
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = "launch.exe " + file + " x";
            req.directory = c.dir;
            launch_result r = run_launch(req, c.report);
            expect_nothing_started(std::string("start/") + row.name, r, row.want);
        }
    }
    {
        case_dir c = make_case("start", "ends-before-child");
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + c.reporter;
        req.directory = c.dir;
        req.hold_event = "launch-e2e-hold-" + std::to_string(GetCurrentProcessId());
        req.set_env.push_back({"REPORTER_EXIT", "7"});
        // launchwait.exe the other way round: still there while its child
        // is held, then ending with the child's status.
        if (g_wait) req.hold_ms = 1500;
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        const std::string where = "start/ends-before-child";
        check_true(where, "launcher started and tree ended", r.started && !r.timed_out);
        check_true(where, "child ran and reported", r.has_report);
        check_bytes(where, "child's command line", c.reporter, r.report["command_line"]);
        check_bytes(where, "child was held until then", "signalled", r.report["waited"]);
        if (g_wait) {
            check_true(where, "launcher still waited while its child was held", !r.launcher_ended_first);
            check_true(where, "launcher status: the child's 7", r.launcher_exit == 7, std::to_string(r.launcher_exit));
        } else {
            check_true(where, "launcher ended while its child was held", r.launcher_ended_first);
            check_true(where, "launcher exit status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
        }
    }
}

}  // namespace

int start_group() {
    starts();
    return 0;
}
