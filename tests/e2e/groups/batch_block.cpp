// What a batch file's command interpreter receives: the block, in the
// launcher's own width, the width of the interpreter that runs the file;
// and the line, which read by Windows' rules must run the batch file found.
#include <windows.h>

#include <string>
#include <vector>

#include "../../../src/platform/cmd_reading.h"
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

bool names_a_file(const std::string& name) {
    DWORD a = GetFileAttributesA(name.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// The line the stand-in cmd.exe gets for each batch case, read as
// Windows' cmd.exe reads it, must run exactly the quoted path found and
// the argument text. A launcher that named the batch file itself as the
// application would be started here through %ComSpec%, set to a stand-in
// of its own: Wine's start of a batch file gives `%ComSpec% /s/c "LINE"`,
// where Windows gives `cmd /c LINE` (no quotes added), and the row then
// reads LINE as Windows would have run it.
void batch_lines() {
    for (const lookup_case& lc : batch_cases()) {
        case_dir c = make_case("batch-block", lc.name);
        for (const placed_file& f : lc.files) place(c, f);
        std::string comspec_dir = join_path(c.dir, "comspec"), comspec = join_path(comspec_dir, "cmd.exe");
        make_directory(comspec_dir);
        copy_file(g_reporter, comspec);
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + replace_at(lc.tail, c.dir);
        req.directory = c.dir;
        req.unset_env.push_back("PATH");
        std::string path;
        for (size_t i = 0; i < lc.path.size(); i++) path += (i ? ";" : "") + replace_at(lc.path[i], c.dir);
        req.set_env.push_back({"PATH", path});
        req.set_env.push_back({"ComSpec", comspec});
        req.set_env.push_back({"WINEDLLOVERRIDES", "cmd.exe=n"});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::string where = "batch-block/" + g_launcher_name + "/" + lc.name;
        check_true(where, "launcher started and tree ended", r.started && !r.timed_out);
        check_true(where, "cmd.exe (the reporter) ran and reported", r.has_report);
        const std::string& module = r.report["module"];
        bool implicit = _stricmp(module.c_str(), comspec.c_str()) == 0;
        check_true(where, "the system folder's cmd.exe started, not %ComSpec% as for a batch file named as the application",
                   !implicit && module.size() > 8 && _stricmp(module.c_str() + module.size() - 8, "\\cmd.exe") == 0, module);
        cmd_reading got = read_cmd_line(r.report["command_line"], names_a_file);
        if (implicit) got = read_cmd_line("cmd /c " + got.command, names_a_file);
        check_bytes(where, "what cmd.exe runs, read by Windows' rules", replace_at(batch_command(lc), c.dir),
                    got.command);
    }
}

}  // namespace

int batch_block_group() {
    batch_block();
    batch_lines();
    return 0;
}
