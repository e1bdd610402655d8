// The block a batch file's command interpreter receives: in the launcher's
// own width, the width of the interpreter that runs the file.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

// Run in a prefix of its own whose command interpreters are the reporter
// (WINEDLLOVERRIDES=cmd.exe=n makes Wine run the file on disk): a batch
// file then shows the block its interpreter gets, which must be in the
// launcher's own width, the width of the interpreter that runs it.
void batch_block() {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, sizeof system);
    check_true("batch-block", std::string("reporter placed as ") + system + "\\cmd.exe",
               copy_file(g_reporter, join_path(system, "cmd.exe")));
    if (!g_reporter_other.empty()) {
        char wow[MAX_PATH];
        GetSystemWow64DirectoryA(wow, sizeof wow);
        check_true("batch-block", std::string("reporter placed as ") + wow + "\\cmd.exe",
                   copy_file(g_reporter_other, join_path(wow, "cmd.exe")));
    }
    case_dir c = make_case("batch-block", "run-bat");
    std::string bat = join_path(c.dir, "run.bat");
    write_file(bat, "@exit /b 5\r\n");
    std::string out_path = join_path(c.dir, "stdout.txt");
    HANDLE out = open_disk(out_path), nul = open_nul();
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + bat + " x";
    req.directory = c.dir;
    req.set_env.push_back({"WINEDLLOVERRIDES", "cmd.exe=n"});
    give_std(&req, nul, out, nul);
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    CloseHandle(out);
    CloseHandle(nul);
    int width = image_width(g_launcher);
    std::string where = "batch-block/" + g_launcher_name + " (" + std::to_string(8 * width) + "-bit)";
    check_true(where, "launcher started and tree ended", r.started && !r.timed_out);
    check_true(where, "the interpreter (the reporter) ran and reported", r.has_report);
    const std::string& module = r.report["module"];
    check_true(where, "the file run is cmd.exe", module.size() > 8 && module.substr(module.size() - 8) == "\\cmd.exe",
               module);
    check_bytes(where, "the interpreter's block",
                block_bytes("\xC1\x81\xC1", {handle_value(nul), handle_value(out), handle_value(nul)}, width),
                r.report["block"]);
}

}  // namespace

int batch_block_group() {
    batch_block();
    return 0;
}
