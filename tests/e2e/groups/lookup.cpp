// Finding the program: the current directory, then PATH, the extensions
// and the limits at their edges.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"
#include "own_folder.h"

namespace {

// A directory path of exactly `length` bytes below the case directory.
std::string dir_of_length(const std::string& base, size_t length) {
    std::string d = base;
    while (d.size() < length) {
        size_t room = length - d.size() - 1;  // the "\" before the next part
        size_t part = room > 100 ? 100 : room;
        if (room > 100 && room - part < 2) part = room - 2;
        d += "\\" + std::string(part, 'd');
    }
    return d;
}

void boundary_cases() {
    // Element + "\" + name: 259 bytes is tried, 260 ends the walk.
    case_dir c = make_case("lookup", "boundary-259-260");
    std::string dir248 = dir_of_length(c.dir, 248);
    make_directory(dir248);
    copy_file(g_reporter, join_path(dir248, "abcdef.exe"));
    std::string other = join_path(c.dir, "other");
    make_directory(other);
    copy_file(g_reporter, join_path(other, "abcdef.exe"));
    struct {
        const char* name;
        std::string path;
        std::string module;  // "" for nothing started
    } rows[] = {
        {"259 bytes tried", dir248 + ";" + other, join_path(dir248, "abcdef.exe")},
        {"260 bytes ends the walk", dir248 + "x;" + other, ""},
    };
    for (auto& row : rows) {
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe abcdef.exe arg";
        req.directory = c.dir;
        req.unset_env.push_back("PATH");
        req.set_env.push_back({"PATH", row.path});
        req.child_expected = !row.module.empty();
        launch_result r = run_launch(req, c.report);
        std::string where = std::string("lookup/boundary: ") + row.name;
        if (row.module.empty()) {
            expect_nothing_started(where, r, NOT_FOUND);
        } else {
            expect_started(where, r, "abcdef.exe arg");
            check_bytes(where, "file started", row.module, r.report["module"]);
        }
    }
}

// The root the drive-root row uses: the Windows folder's drive's ("C:\\"),
// or empty.
std::string drive_root() {
    char windows[MAX_PATH] = "";
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    std::string w = windows;
    return w.size() > 2 && w[1] == ':' ? w.substr(0, 3) : "";
}

}  // namespace

void remove_stale_root_folders() {
    std::string root = drive_root();
    if (root.empty()) return;
    std::wstring wroot = to_wide(root);
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((wroot + L"launch-e2e-root-*.com").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring stale = wroot + f.cFileName;
        // A row in progress holds its folder's mark: not readable, so not
        // taken for a stale one.
        if ((f.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && marked_as_own(stale)) remove_marked_empty_folder(stale);
    } while (FindNextFileW(h, &f));
    FindClose(h);
}

namespace {

// An empty PATH entry names no folder. Read as "\" it would be the root of
// the current drive, so each row has a folder named like the program there:
// a lookup that probed the root would end on it with "is a folder". Any
// user may make a folder at C:\'s root; where that is refused the root is a
// substituted drive's (DefineDosDevice, as subst does; Wine 8 defines one
// but does not open files through it). Runs of the row side by side (the
// check kit's workers, CTest's suites) take turns: a free drive letter is
// only free until another run takes it.
void drive_root_cases() {
    HANDLE turn = CreateMutexA(nullptr, FALSE, "launch-e2e-drive-root-row");
    // Abandoned by a run that was killed: the turn is ours.
    if (turn) WaitForSingleObject(turn, 120000);
    case_dir c = make_case("lookup", "empty-entry-not-the-drive-root");
    std::string name = "launch-e2e-root-" + std::to_string(GetCurrentProcessId());
    // The current folder is the Windows folder: on a drive, ASCII, and
    // never holding the program.
    char windows[MAX_PATH] = "";
    GetSystemWindowsDirectoryA(windows, MAX_PATH);
    std::string cwd = windows, root = drive_root(), drive;
    // Such folders that a stopped or killed run left, marked as the check's.
    remove_stale_root_folders();
    std::string folder = root + name + ".com";
    // Only this user may open it (any user may make folders at C:\'s root);
    // one of that name already there, not the check's, is left as it is.
    bool made = !root.empty() && make_own_folder(to_wide(folder).c_str());
    // Marked, the mark held open while the row runs, and known to a stop,
    // which removes it.
    HANDLE mark = nullptr;
    if (made) {
        mark = hold_mark(to_wide(folder));
        g_outside_folder = to_wide(folder);
    }
    if (!made) {
        std::string target = join_path(c.dir, "drive");
        make_directory(join_path(target, "cwd"));
        DWORD used = GetLogicalDrives();
        for (char l = 'Z'; l >= 'D' && drive.empty(); --l)
            if (!(used & (1u << (l - 'A')))) drive = std::string(1, l) + ":";
        if (!drive.empty() && DefineDosDeviceA(0, drive.c_str(), target.c_str())) {
            folder = drive + "\\" + name + ".com";
            cwd = drive + "\\cwd";
            made = CreateDirectoryA(folder.c_str(), nullptr) &&
                   GetFileAttributesA(join_path(target, name + ".com").c_str()) != INVALID_FILE_ATTRIBUTES;
        }
    }
    check_true("lookup/empty-entry-not-the-drive-root", "a folder at a drive's root", made,
               "neither " + root + " nor a substituted drive took the folder " + name + ".com");
    std::string p = join_path(c.dir, "P"), a = join_path(c.dir, "A");
    make_directory(p);
    make_directory(a);
    copy_file(g_reporter, join_path(p, name + ".exe"));
    struct {
        const char* entries;
        std::string path;
        bool found;
    } rows[] = {
        {"leading ;", ";" + p, true},
        {"doubled ;", a + ";;" + p, true},
        {"\"\" entry", "\"\";" + p, true},
        {"trailing ;", a + ";", false},
    };
    for (auto& row : rows) {
        if (!made) break;
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + name + " arg";
        req.directory = cwd;
        req.unset_env.push_back("PATH");
        req.set_env.push_back({"PATH", row.path});
        req.child_expected = row.found;
        launch_result r = run_launch(req, c.report);
        std::string where = std::string("lookup/empty-entry-not-the-drive-root: ") + row.entries;
        if (!row.found) {
            expect_nothing_started(where, r, NOT_FOUND);
        } else {
            expect_started(where, r, name + " arg");
            check_bytes(where, "file started", join_path(p, name + ".exe"), r.report["module"]);
        }
    }
    if (mark) CloseHandle(mark);
    if (made) remove_marked_empty_folder(to_wide(folder));
    g_outside_folder.clear();
    if (!drive.empty()) DefineDosDeviceA(DDD_REMOVE_DEFINITION, drive.c_str(), nullptr);
    if (turn) {
        ReleaseMutex(turn);
        CloseHandle(turn);
    }
}

const std::vector<lookup_case>& lookup_cases() {
    static const std::vector<lookup_case> cases = {
        {"worked-example", {{"BIN\\notepad.exe", REP}}, {CASE_DIR "\\TOOLS", "", CASE_DIR "\\BIN\\"},
         "notepad readme.txt", "BIN\\notepad.exe", AS_TYPED},
        {"com-before-exe", {{"tool.com", REP}, {"tool.exe", REP}}, {CASE_DIR "\\P"}, "tool x", "tool.com", AS_TYPED},
        {"dotted-name-on-path-only", {{"P\\tool.exe", REP}}, {CASE_DIR "\\A", CASE_DIR "\\P"}, "tool.exe x", "P\\tool.exe", AS_TYPED},
        {"sub-directory", {{"sub\\tool.exe", REP}, {"P\\tool.exe", REP}}, {CASE_DIR "\\P"}, "sub\\tool a b", "sub\\tool.exe", AS_TYPED},
        {"sub-directory-no-walk", {{"P\\sub\\tool.exe", REP}}, {CASE_DIR "\\P"}, "sub\\tool a", NOTHING_STARTS, NO_LINE, NOT_FOUND},
        {"dotted-directory", {{"my.dir\\tool.exe", REP}}, {CASE_DIR "\\P"}, "my.dir\\tool a", "my.dir\\tool.exe", AS_TYPED},
        {"forward-slashes", {{"sub\\tool.exe", REP}}, {CASE_DIR "\\P"}, "sub/tool a", "sub\\tool.exe", AS_TYPED},
        {"path-in-other-case", {{"P\\tool.exe", REP}}, {CASE_DIR "\\P"}, "tool x", "P\\tool.exe", AS_TYPED, {}, "Path"},
        {"no-path-at-all", {{"P\\tool.exe", REP}}, {}, "tool x", NOTHING_STARTS, NO_LINE, NOT_FOUND, NO_PATH},
        {"no-path-current-directory", {{"tool.exe", REP}}, {}, "tool x", "tool.exe", AS_TYPED, {}, NO_PATH},
        {"earlier-bat-over-later-com", {{"A\\tool.bat", BAT}, {"B\\tool.com", REP}}, {CASE_DIR "\\A", CASE_DIR "\\B"},
         "tool x", "A\\tool.bat", "\"" CASE_DIR "\\rep.exe\" x"},
        {"bat-argument-text-verbatim", {{"P\\run.bat", BAT}}, {CASE_DIR "\\P"},
         "run a  \"b c\"  d ", "P\\run.bat", "\"" CASE_DIR "\\rep.exe\" a  \"b c\"  d "},
        {"cmd-argument-text-verbatim", {{"P\\run.cmd", BAT}}, {CASE_DIR "\\P"},
         "run x,y;z \"q\"", "P\\run.cmd", "\"" CASE_DIR "\\rep.exe\" x,y;z \"q\""},
        {"network-element-walk-goes-on", {{"P\\tool.exe", REP}}, {"\\\\nohost\\share", CASE_DIR "\\P"}, "tool x", "P\\tool.exe", AS_TYPED},
        {"wildcard-element-ends-walk", {{"P\\tool.exe", REP}}, {CASE_DIR "\\*", CASE_DIR "\\P"}, "tool x", NOTHING_STARTS, NO_LINE, INVALID_NAME},
        {"invalid-image-ends-lookup", {{"tool.exe", TEXT}, {"P\\tool.exe", REP}}, {CASE_DIR "\\P"}, "tool x", NOTHING_STARTS, NO_LINE, NOT_A_PROGRAM},
        {"directory-named-like-program", {{"tool.com", DIR}, {"P\\tool.com", REP}}, {CASE_DIR "\\P"}, "tool x", NOTHING_STARTS, NO_LINE, IS_A_FOLDER},
        // A folder named like a batch file is a folder, typed bare or with
        // its extension (a trailing dot is dropped): not run through cmd.exe.
        {"folder-named-tool.bat-bare", {{"tool.bat", DIR}, {"P\\tool.bat", BAT}}, {CASE_DIR "\\P"}, "tool x", NOTHING_STARTS, NO_LINE, IS_A_FOLDER},
        {"folder-named-tool.cmd-bare", {{"tool.cmd", DIR}, {"P\\tool.cmd", BAT}}, {CASE_DIR "\\P"}, "tool x", NOTHING_STARTS, NO_LINE, IS_A_FOLDER},
        {"folder-named-tool.bat-typed", {{"tool.bat", DIR}}, {}, "tool.bat x", NOTHING_STARTS, NO_LINE, IS_A_FOLDER},
        {"folder-named-tool.cmd-typed", {{"tool.cmd", DIR}}, {}, "tool.cmd x", NOTHING_STARTS, NO_LINE, IS_A_FOLDER},
        {"folder-named-tool.bat-typed-with-dot", {{"tool.bat", DIR}}, {}, "tool.bat. x", NOTHING_STARTS, NO_LINE, IS_A_FOLDER},
        {"opt-out-unset", {{"tool.exe", REP}, {"P\\tool.exe", REP}}, {CASE_DIR "\\P"}, "tool x", "tool.exe", AS_TYPED},
        {"opt-out-set", {{"tool.exe", REP}, {"P\\tool.exe", REP}}, {CASE_DIR "\\P"}, "tool x", "P\\tool.exe", AS_TYPED, {}, "PATH",
         {{"NoDefaultCurrentDirectoryInExePath", "1"}}},
        // PATH entries in quotes, as installers write them and cmd.exe reads them
        {"quoted-path-entry", {{"P Q\\tool.exe", REP}}, {"\"" CASE_DIR "\\P Q\"", CASE_DIR "\\R"}, "tool x", "P Q\\tool.exe", AS_TYPED},
        {"quoted-path-entry-with-semicolon", {{"A;B\\tool.exe", REP}, {"B\\tool.exe", REP}}, {"\"" CASE_DIR "\\A;B\"", CASE_DIR "\\B"},
         "tool x", "A;B\\tool.exe", AS_TYPED},
        {"open-quote-runs-to-the-end", {{"P\\tool.exe", REP}}, {"\"" CASE_DIR "\\X", CASE_DIR "\\P"}, "tool x", NOTHING_STARTS, NO_LINE, NOT_FOUND},
        {"empty-quoted-entry", {{"P\\tool.exe", REP}}, {"\"\"", CASE_DIR "\\P"}, "tool x", "P\\tool.exe", AS_TYPED},
        {"empty-tail-with-com-present", {{".com", REP}, {".exe", REP}, {"P\\.com", REP}}, {CASE_DIR "\\P"}, "", NOTHING_STARTS, NO_LINE, NO_NAME},
        // The batch file found is the one that runs, whatever cmd.exe's own
        // lookup of the typed name would pick: its %0 is the quoted path.
        {"bat-opt-out-current-folder-not-run", {{"app.cmd", BAT0}, {"P1\\app.cmd", BAT0}}, {CASE_DIR "\\P1"}, "app x",
         "P1\\app.cmd", "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P1\\app.cmd\" x", {}, "PATH",
         {{"NoDefaultCurrentDirectoryInExePath", "1"}}},
        {"bat-before-cmd-whatever-pathext", {{"P1\\tool.bat", BAT0}, {"P1\\tool.cmd", BAT0}}, {CASE_DIR "\\P1"}, "tool x",
         "P1\\tool.bat", "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P1\\tool.bat\" x", {}, "PATH", {{"PATHEXT", ".COM;.EXE;.CMD;.BAT"}}},
        {"bat-runs-without-pathext", {{"P1\\tool.bat", BAT0}}, {CASE_DIR "\\P1"}, "tool x", "P1\\tool.bat",
         "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P1\\tool.bat\" x", {}, "PATH", {{"PATHEXT", ".COM;.EXE"}}},
        {"cmd-after-empty-path-entry", {{"P1\\tool.cmd", BAT0}}, {"", CASE_DIR "\\P1"}, "tool x", "P1\\tool.cmd",
         "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P1\\tool.cmd\" x"},
    };
    return cases;
}

}  // namespace

int lookup_group() {
    run_lookup_cases("lookup", lookup_cases());
    run_lookup_cases("lookup", batch_cases());
    boundary_cases();
    drive_root_cases();
    return 0;
}
