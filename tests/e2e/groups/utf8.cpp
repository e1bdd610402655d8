// Names and arguments beyond the ANSI code page, and quoted names, from a
// parent that passes UTF-16 as a shell does; the limits in UTF-16 units.
#include <windows.h>

#include <string>
#include <vector>

#include "../../common/text.h"
#include "cases.h"

namespace {

// Run from a parent that starts the launcher with CreateProcessW, as a
// shell or Task Scheduler does; every string here is UTF-8. The shipped
// exes run with the UTF-8 code page, so what the child's GetCommandLineW
// and GetModuleFileNameW give is compared, byte for byte.
const std::string CYRILLIC = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // privet
const std::string HAN = "\xE7\x8E\x8B\xE4\xBC\x9F";                                 // Wang Wei
const std::string JUERGEN = "J\xC3\xBCrgen";
const std::string EMOJI_DIR = "box\xF0\x9F\x93\xA6";                                // box + package
const std::string UE = "\xC3\xBC";                                                  // one unit, two bytes


// UTF-16 units of UTF-8 text.
size_t units(const std::string& utf8) { return to_wide(utf8).size(); }

void place_u(const case_dir& c, const placed_file& f) {
    std::string full = join_path(c.dir, f.path);
    make_directory_u(full.substr(0, full.find_last_of('\\')));
    switch (f.kind) {
        case REP: copy_file_u(g_reporter, full); break;
        case BAT:
        case BAT0: write_file_u(full, batch_text(c, f.kind)); break;
        case TEXT: write_file_u(full, "this is no program\r\n"); break;
        case DIR: make_directory_u(full); break;
    }
}

// The launcher's legacy copy beside it: the same exe without the UTF-8
// code page in its manifest.
std::string legacy_launcher() {
    size_t dot = g_launcher.rfind('.');
    return g_launcher.substr(0, dot) + "-legacy" + g_launcher.substr(dot);
}

launch_result run_wide(const case_dir& c, const std::string& tail, const std::vector<std::string>& path,
                       bool child_expected, const std::string& launcher = g_launcher,
                       const std::string& own = "launch.exe ") {
    launch_request req;
    req.child_expected = child_expected;
    req.launcher = launcher;
    req.wide = true;
    req.command_line = own + tail;
    req.directory = c.dir;
    req.unset_env.push_back("PATH");
    std::string value;
    for (size_t i = 0; i < path.size(); i++) value += (i ? ";" : "") + replace_at(path[i], c.dir);
    req.set_env.push_back({"PATH", value});
    return run_launch(req, c.report);
}

void expect_started_w(const std::string& where, launch_result& r, const std::string& line, const std::string& module) {
    check_true(where, "launcher started and tree ended", r.started && !r.timed_out);
    check_true(where, "launcher exit status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
    check_true(where, "child ran and reported", r.has_report);
    check_bytes(where, "child's command line (UTF-16 as UTF-8)", line, r.report["command_line_w"]);
    check_bytes(where, "file started", module, r.report["module_w"]);
}

std::vector<lookup_case> utf8_cases() {
    std::vector<lookup_case> cases = {
        // quoted program names
        {"quoted-path-with-space", {{"My Tools\\probe.exe", REP}}, {}, "\"" CASE_DIR "\\My Tools\\probe.exe\" -v x",
         "My Tools\\probe.exe", AS_TYPED},
        {"quoted-bare-name-on-path", {{"P\\my tool.exe", REP}}, {CASE_DIR "\\P"}, "\"my tool\" a", "P\\my tool.exe", AS_TYPED},
        {"quoted-bat-path-with-space", {{"My Tools\\run.bat", BAT}}, {}, "\"" CASE_DIR "\\My Tools\\run.bat\" x  y",
         "My Tools\\run.bat", "\"" CASE_DIR "\\rep.exe\" x  y"},
        {"quote-then-text", {{"P\\a b.exe", REP}}, {CASE_DIR "\\P"}, "\"a b\"x", "P\\a b.exe", "\"a b\" x"},
        {"empty-quotes", {{".com", REP}, {"P\\.com", REP}}, {CASE_DIR "\\P"}, "\"\"", NOTHING_STARTS, NO_LINE, NO_NAME},
        {"empty-quotes-and-text", {{".exe", REP}, {"P\\.exe", REP}}, {CASE_DIR "\\P"}, "\"\" x", NOTHING_STARTS, NO_LINE, NO_NAME},
        {"unquoted-path-with-space", {{"My Tools\\probe.exe", REP}}, {}, CASE_DIR "\\My Tools\\probe.exe x", NOTHING_STARTS, NO_LINE, NOT_FOUND},
        // arguments the child must get exactly: Cyrillic, CJK, an emoji,
        // quotes; a fullwidth quotation mark and a yen sign stay themselves
        // (best-fit would make them '"' and, under 932, '\')
        {"arguments-beyond-the-code-page", {}, {}, CASE_DIR "\\rep.exe " + CYRILLIC + " " + HAN + " \xF0\x9F\x98\x80 \"q r\"",
         "rep.exe", AS_TYPED},
        {"fullwidth-quote-and-yen", {}, {}, CASE_DIR "\\rep.exe a\xEF\xBC\x82 b \xC2\xA5x \xEF\xBC\x82", "rep.exe", AS_TYPED},
    };
    for (const std::string& dir : {CYRILLIC, HAN, JUERGEN, EMOJI_DIR}) {
        std::string tag = "-" + std::to_string(units(dir)) + "u-" + std::to_string(dir.size()) + "b";
        cases.push_back({"full-path" + tag, {{dir + "\\probe.exe", REP}}, {}, CASE_DIR "\\" + dir + "\\probe.exe a b",
                         dir + "\\probe.exe", AS_TYPED});
        // a non-ASCII PATH folder that does not hold it comes first
        cases.push_back({"on-path" + tag, {{"x" + dir + "\\other.exe", REP}, {dir + "\\probe.exe", REP}},
                         {CASE_DIR "\\x" + dir, CASE_DIR "\\" + dir}, "probe a", dir + "\\probe.exe", AS_TYPED});
        cases.push_back({"bat" + tag, {{dir + "\\run.bat", BAT}}, {}, CASE_DIR "\\" + dir + "\\run.bat x",
                         dir + "\\run.bat", "\"" CASE_DIR "\\rep.exe\" x"});
    }
    return cases;
}

// The legacy copy works in the ANSI code page, where the system's own
// conversion of a character the code page lacks is a look-alike that it
// has: an infinity sign as "8" under 1252, a yen sign as "\\" under 932.
// A folder of the look-alike name, which anyone may make, holds a program
// of the name looked up: it must not start, neither from a PATH folder
// named with such a character nor from a command line that names one.
void legacy_look_alikes(const std::string& group) {
    bool cp932 = GetACP() == 932;
    // The folder the user named, and the look-alike the system would make of it.
    const std::string named = cp932 ? "x\xC2\xA5t" : "t\xE2\x88\x9E", look_alike = cp932 ? "x\\t" : "t8";
    {
        case_dir c = make_case(group, "legacy-path-look-alike");
        place_u(c, {look_alike + "\\probe.exe", REP});
        place_u(c, {"real\\probe.exe", REP});
        make_directory_u(join_path(c.dir, named));
        launch_result r = run_wide(c, "probe a", {CASE_DIR "\\" + named, CASE_DIR "\\real"}, true, legacy_launcher());
        expect_started_w(group + "/legacy-path-look-alike [" + printable(named) + "]", r, "probe a",
                         join_path(c.dir, "real\\probe.exe"));
    }
    // What the code page has converts exactly, in PATH and on the command
    // line: a folder in double-byte characters under 932, "Jürgen" under 1252.
    const std::string in_page = cp932 ? "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88" : JUERGEN;
    {
        case_dir c = make_case(group, "legacy-path-in-the-code-page");
        place_u(c, {in_page + "\\probe.exe", REP});
        make_directory_u(join_path(c.dir, "x" + in_page));
        launch_result r = run_wide(c, "probe a", {CASE_DIR "\\x" + in_page, CASE_DIR "\\" + in_page}, true, legacy_launcher());
        expect_started_w(group + "/legacy-path-in-the-code-page [" + printable(in_page) + "]", r, "probe a",
                         join_path(c.dir, in_page + "\\probe.exe"));
    }
    {
        case_dir c = make_case(group, "legacy-command-line-in-the-code-page");
        place_u(c, {in_page + "\\probe.exe", REP});
        std::string tail = join_path(c.dir, in_page + "\\probe.exe") + " a " + in_page;
        launch_result r = run_wide(c, tail, {}, true, legacy_launcher());
        expect_started_w(group + "/legacy-command-line-in-the-code-page [" + printable(tail) + "]", r, tail,
                         join_path(c.dir, in_page + "\\probe.exe"));
    }
    {
        case_dir c = make_case(group, "legacy-command-line-look-alike");
        place_u(c, {look_alike + "\\probe.exe", REP});
        std::string tail = join_path(c.dir, named + "\\probe.exe") + " a";
        launch_result r = run_wide(c, tail, {}, false, legacy_launcher());
        expect_nothing_started(group + "/legacy-command-line-look-alike [" + printable(tail) + "]", r, NOT_IN_CODE_PAGE);
    }
}

void run_utf8_cases(const std::string& group) {
    for (const lookup_case& lc : utf8_cases()) {
        case_dir c = make_case(group, lc.name);
        for (const placed_file& f : lc.files) place_u(c, f);
        std::string tail = replace_at(lc.tail, c.dir);
        launch_result r = run_wide(c, tail, lc.path, !lc.started.empty());
        std::string where = group + "/" + lc.name + " [" + printable(tail) + "]";
        if (lc.started.empty()) {
            expect_nothing_started(where, r, lc.nothing);
            continue;
        }
        // A batch file runs the reporter; otherwise the reporter is the file.
        bool bat = lc.started.size() > 4 && lc.started.compare(lc.started.size() - 4, 4, ".bat") == 0;
        expect_started_w(where, r, lc.child_line == AS_TYPED ? tail : replace_at(lc.child_line, c.dir),
                         bat ? c.reporter : join_path(c.dir, lc.started));
    }
    // The control: the legacy copy, under the system's ANSI code page, is
    // handed '?' for what that code page lacks and starts nothing.
    case_dir c = make_case(group, "legacy-copy-control");
    place_u(c, {EMOJI_DIR + "\\probe.exe", REP});
    launch_result r = run_wide(c, join_path(c.dir, EMOJI_DIR + "\\probe.exe") + " a", {}, false, legacy_launcher());
    expect_nothing_started(group + "/legacy-copy-control", r, NOT_IN_CODE_PAGE);
    legacy_look_alikes(group);
}

// The limits, in UTF-16 units as the system counts them, at their edges.
void utf8_limits(const std::string& group) {
    {
        // The longest command line: 32,766 units with the launcher's own
        // name; with a one-byte own name the command block reaches 32,767.
        case_dir c = make_case(group, "longest-command-line");
        for (bool fits : {true, false}) {
            std::string own = fits ? "launch.exe " : "L ";
            std::string tail = c.reporter + " ";
            while (units(own) + units(tail) < 32766) tail += "\xC3\xA9";
            launch_result r = run_wide(c, tail, {}, fits, g_launcher, own);
            // The command block: the tail's units and three terminators.
            std::string where = group + "/longest-command-line: own name of " + std::to_string(units(own)) +
                                " units, command block of " + std::to_string(units(tail) + 3) + " units" +
                                (fits ? " fits" : ", one unit too many");
            check_true(where, "launcher command line of 32,766 units", units(own + tail) == 32766);
            if (fits) expect_started_w(where, r, tail, c.reporter);
            else expect_nothing_started(where, r, TOO_LONG);
        }
    }
    {
        // Past the system's 65,535-byte ceiling on an ANSI command line:
        // nothing rather than a cut command.
        case_dir c = make_case(group, "over-the-byte-ceiling");
        std::string tail = c.reporter + " " + repeat("\xE4\xB8\xAD", 22000);
        launch_result r = run_wide(c, tail, {}, false);
        expect_nothing_started(group + "/over-the-byte-ceiling (" + std::to_string(tail.size()) + " bytes, " +
                                   std::to_string(units(tail)) + " units)", r, TOO_LONG);
    }
    {
        // A PATH folder of non-ASCII letters + "\" + name: 259 units tried,
        // 260 end the walk (a later folder holds the program too).
        case_dir c = make_case(group, "candidate-259-260");
        for (size_t total : {259u, 260u}) {
            std::string dir = join_path(c.dir, "d" + std::to_string(total));
            while (units(dir) + 1 + 10 < total) dir += (units(dir) % 100 == 99 ? "\\" : UE);
            make_directory_u(dir);
            copy_file_u(g_reporter, join_path(dir, "abcdef.exe"));
            std::string other = join_path(c.dir, "other");
            make_directory_u(other);
            copy_file_u(g_reporter, join_path(other, "abcdef.exe"));
            launch_result r = run_wide(c, "abcdef.exe arg", {dir, other}, total == 259);
            std::string where = group + "/candidate of " + std::to_string(units(dir) + 11) + " units (" +
                                std::to_string(dir.size() + 11) + " bytes)";
            if (total == 259) expect_started_w(where, r, "abcdef.exe arg", join_path(dir, "abcdef.exe"));
            else expect_nothing_started(where, r, NOT_FOUND);
        }
    }
    {
        // A 258-unit PATH folder is searched on; a 259-unit one ends the walk.
        case_dir c = make_case(group, "element-258-259");
        place_u(c, {"P\\t.exe", REP});
        for (size_t length : {258u, 259u}) {
            std::string element = "C:\\" + repeat(UE, length - 4) + "\\";
            launch_result r = run_wide(c, "t x", {element, CASE_DIR "\\P"}, length == 258);
            std::string where = group + "/PATH folder of " + std::to_string(units(element)) + " units (" +
                                std::to_string(element.size()) + " bytes)";
            if (length == 258) expect_started_w(where, r, "t x", join_path(c.dir, "P\\t.exe"));
            else expect_nothing_started(where, r, NOT_FOUND);
        }
    }
}

}  // namespace

int utf8_group(const std::string& group) {
    // utf8-932 is the same cases under a parent of code page 932: under
    // Wine the test sets the locale for it, so another code page fails it;
    // on a Windows of another code page it cannot run (77).
    if (group == "utf8-932" && GetACP() != 932) {
        if (!running_on_wine()) return 77;
        check_true(group, "the ANSI code page is 932", false, std::to_string(GetACP()));
        return 0;
    }
    run_utf8_cases(group);
    utf8_limits(group);
    return 0;
}
