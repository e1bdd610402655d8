// The command tail and the split: the program name as typed, its quotes and
// blanks, and the argument text that reaches the child byte for byte.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

// The command_line and child texts are templates: run_line_rows expands both with the same
// launcher and reporter paths, so a row can state the expected line before the case directory
// exists.
struct line_row {
    const char* name;
    const char* own_dir;       // launch.exe is copied here first (may hold spaces); null: as built
    std::string command_line;  // %L launcher, %R reporter
    std::string child;         // the child's command line; "-" when nothing may start
    // Read only when child is "-", so rows that start a child leave it out.
    outcome nothing = {};      // then: what launchwait gives
};

// In "unclosed-quote" the launcher's own name never ends, so the reporter's path and the x belong
// to it and no program is named. In "empty-own-name" the leading blank ends an own name of no
// characters, and %R is the program.
const std::vector<line_row>& tail_rows() {
    static const std::vector<line_row> rows = {
        // the launcher's own name
        {"quoted-name-with-space",  "My Tools", "\"%L\" %R x y",        "%R x y"},
        {"no-blank-after-quote",    nullptr,    "\"%L\"%R x",           "%R x"},
        {"tab-cr-lf-after-name",    nullptr,    "%L\t\r\n%R x",         "%R x"},
        {"empty-own-name",          nullptr,    " %R x",                "%R x"},
        {"unclosed-quote",          "My Tools", "\"%L %R x",            "-", NO_NAME},
        {"own-name-only",           nullptr,    "%L",                   "-", NO_NAME},
        {"own-name-and-blanks",     nullptr,    "%L \t ",               "-", NO_NAME},
    };
    return rows;
}

// The child's line keeps the blanks after the program name, except that a single blank with
// nothing behind it is dropped: "%L %R " gives "%R", while "a b  " keeps both of its trailing
// blanks.
const std::vector<line_row>& split_rows() {
    static const std::vector<line_row> rows = {
        {"two-spaces-kept",         nullptr,    "%L %R  a",             "%R  a"},
        {"trailing-spaces-kept",    nullptr,    "%L %R a b  ",          "%R a b  "},
        {"one-trailing-space",      nullptr,    "%L %R ",               "%R"},
        {"no-argument-text",        nullptr,    "%L %R",                "%R"},
        {"quotes-untouched",        nullptr,    "%L %R \"x y\" \"z",    "%R \"x y\" \"z"},
        {"tab-inside-text",         nullptr,    "%L %R a\tb",           "%R a\tb"},
        {"high-bytes",              nullptr,    "%L %R \xA0\xE9\xFF",   "%R \xA0\xE9\xFF"},
    };
    return rows;
}

void run_line_rows(const std::string& group, const std::vector<line_row>& rows) {
    for (const line_row& row : rows) {
        case_dir c = make_case(group, row.name);
        std::string launcher = g_launcher;
        // This must come before the expansion below, since %L has to be the path of the copy, with
        // the space from its folder.
        if (row.own_dir) {
            std::string own = join_path(c.dir, row.own_dir);
            make_directory(own);
            launcher = join_path(own, "launch.exe");
            copy_file(g_launcher, launcher);
        }
        launch_request req;
        req.launcher = launcher;
        req.command_line = expand(row.command_line, launcher, c.reporter);
        req.directory = c.dir;
        req.child_expected = row.child != "-";
        launch_result r = run_launch(req, c.report);
        std::string where = group + "/" + row.name + " [" + printable(req.command_line) + "]";
        if (row.child == "-") expect_nothing_started(where, r, row.nothing);
        else expect_started(where, r, expand(row.child, launcher, c.reporter));
    }
}

void long_tail() {
    case_dir c = make_case("split", "tail-of-1000-bytes");
    std::string tail = c.reporter + " ";
    // The filler depends on the reporter's path: with a path of 40 bytes, 41 are taken and 959
    // letters follow. The running alphabet makes a lost or shifted byte show in the comparison.
    for (int i = 0; tail.size() < 1000; i++) tail += static_cast<char>('a' + i % 26);
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + tail;
    req.directory = c.dir;
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    expect_started("split/tail-of-1000-bytes", r, tail);
}

}  // namespace

int tail_group() {
    run_line_rows("tail", tail_rows());
    return 0;
}

// The long tail is no table row because its filler can be sized only once make_case has given the
// reporter's path.
int split_group() {
    run_line_rows("split", split_rows());
    long_tail();
    return 0;
}
