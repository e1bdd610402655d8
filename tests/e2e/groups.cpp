// The end-to-end groups: a real launcher exe starting the reporter,
// byte-exact. CTest runs them one group at a time (e2e.cpp), the check kit
// all that apply to each exe it finds (check.cpp).
#include "groups.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "../common/inheritance_block.h"
#include "../common/text.h"
#include "rig.h"

namespace {

std::string g_launcher, g_reporter, g_reporter_gui, g_root;
// The reporter of the other width (the "widths" group only).
std::string g_reporter_other;
// The launcher's file name without ".exe": "launch", "launchw64", ...
std::string g_launcher_name;
// launchw.exe and launchwait.exe (and their 64-bit builds): console
// children get no window.
bool g_no_window = false;
// launchwait.exe: waits for its child and ends with its status; 127 or 126
// when nothing is started.
bool g_wait = false;


// A case's own directory, made fresh, holding a copy of the reporter.
struct case_dir {
    std::string dir, reporter, report;
};

case_dir make_case(const std::string& group, const std::string& name) {
    case_dir c;
    c.dir = join_path(join_path(g_root, group), name);
    make_directory(c.dir);
    c.reporter = join_path(c.dir, "rep.exe");
    copy_file(g_reporter, c.reporter);
    c.report = join_path(c.dir, "report.txt");
    return c;
}

// %L: the launcher's own path; %R: the reporter's.
std::string expand(const std::string& pattern, const std::string& launcher, const std::string& reporter) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'L' || pattern[i + 1] == 'R')) {
            out += pattern[i + 1] == 'L' ? launcher : reporter;
            i++;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void expect_started(const std::string& where, launch_result& r, const std::string& command_line) {
    check_true(where, "launcher started and tree ended", r.started && !r.timed_out);
    check_true(where, "launcher exit status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
    check_true(where, "child ran and reported", r.has_report);
    check_bytes(where, "child's command line", command_line, r.report["command_line"]);
}

// What launchwait gives when nothing starts: its status, and the reason its
// error line ends with. launch.exe and launchw.exe give 0 and write nothing.
struct outcome {
    int status;
    const char* reason;  // null: a row where something starts
};
const outcome NO_NAME = {127, "no program named"};
const outcome NOT_FOUND = {127, "not found"};
const outcome NAME_TOO_LONG = {127, "name too long"};
const outcome NOT_A_PROGRAM = {126, "not a program"};
const outcome IS_A_FOLDER = {126, "is a folder"};
const outcome INVALID_NAME = {126, "invalid name"};
const outcome TOO_LONG = {126, "too long"};

void expect_nothing_started(const std::string& where, const launch_result& r, const outcome& want) {
    check_true(where, "launcher started and ended", r.started && !r.timed_out);
    check_true(where, "no child process", r.processes == 1 && !r.has_report,
               "processes " + std::to_string(r.processes));
    if (!g_wait) {
        check_true(where, "launcher exit status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
        check_bytes(where, "nothing on standard error", "", r.std_err);
        return;
    }
    check_true(where, "launcher exit status " + std::to_string(want.status),
               r.launcher_exit == static_cast<DWORD>(want.status), std::to_string(r.launcher_exit));
    // "launchwait: no program named", or "launchwait: cannot start NAME:
    // REASON" with " (system error N)" when the system gave a code.
    std::string line = r.std_err, reason = want.reason;
    bool ok;
    if (want.status == NO_NAME.status && reason == NO_NAME.reason) {
        ok = line == "launchwait: no program named\r\n";
    } else {
        size_t at = line.rfind(": " + reason);
        std::string end = at == std::string::npos ? "" : line.substr(at + 2 + reason.size());
        ok = line.compare(0, 25, "launchwait: cannot start ") == 0 && at != std::string::npos &&
             (end == "\r\n" || (end.compare(0, 15, " (system error ") == 0 && end.size() > 17 &&
                                 end.compare(end.size() - 3, 3, ")\r\n") == 0));
    }
    check_true(where, std::string("error line with the reason '") + want.reason + "'", ok, printable(line));
}

// ---- the command tail, the split -------------------------------------------

struct line_row {
    const char* name;
    const char* own_dir;       // launch.exe is copied here first (may hold spaces); null: as built
    std::string command_line;  // %L launcher, %R reporter
    std::string child;         // the child's command line; "-" when nothing may start
    outcome nothing = {};      // then: what launchwait gives
};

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
    for (int i = 0; tail.size() < 1000; i++) tail += static_cast<char>('a' + i % 26);
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + tail;
    req.directory = c.dir;
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    expect_started("split/tail-of-1000-bytes", r, tail);
}

// ---- standard handles and the parent's block --------------------------------

HANDLE open_nul() {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       OPEN_EXISTING, 0, nullptr);
}

HANDLE open_disk(const std::string& path) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       CREATE_ALWAYS, 0, nullptr);
}

// Everything written to a pipe until its last write end is closed.
std::string le32(uint32_t v) {
    std::string s;
    append_le32(s, v);
    return s;
}

uint32_t handle_value(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// An inheritance block from flag bytes and handles, with handles of
// `width` bytes: 4, or 8 sign-extended as a 64-bit runtime has them.
std::string block_bytes(const std::string& flags, const std::vector<uint32_t>& handles, int width = 4) {
    return inheritance_block(static_cast<int32_t>(flags.size()), flags, handles, width);
}

// The width the reporter's runtime reads handles with, and the launcher
// must write its block in: its image's (set with the target).
int g_child_width = sizeof(void*);

std::string child_block(const std::string& flags, const std::vector<uint32_t>& handles) {
    return block_bytes(flags, handles, g_child_width);
}

size_t child_block_size(size_t n) { return 4 + (1 + static_cast<size_t>(g_child_width)) * n; }

std::vector<unsigned char> as_vector(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }

void standard_handles() {
    case_dir c = make_case("handles", "pipe-disk-nul");
    HANDLE read_end, write_end;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreatePipe(&read_end, &write_end, &sa, 0);
    std::string out_path = join_path(c.dir, "stdout.txt");
    HANDLE out = open_disk(out_path);
    HANDLE nul = open_nul();
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + c.reporter + " x";
    req.directory = c.dir;
    give_std(&req, read_end, out, nul);
    req.set_env.push_back({"REPORTER_FDS", "1"});
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    CloseHandle(read_end);
    CloseHandle(write_end);
    CloseHandle(out);
    CloseHandle(nul);
    const std::string where = "handles/pipe-disk-nul";
    expect_started(where, r, c.reporter + " x");
    std::string block = r.report["block"];
    check_bytes(where, "child's block",
                child_block("\x89\x81\xC1", {handle_value(read_end), handle_value(out), handle_value(nul)}), block);
    check_bytes(where, "file types behind the child's handles", std::string("\x03\x01\x02", 3), r.report["types"]);
    std::string written;
    read_file(out_path, &written);
    // Slot 1 carries the text bit, so the child's runtime writes CR LF.
    check_bytes(where, "child's descriptor 1 reached the disk file", "reporter fd 1\r\n", written);
}

struct parent_case {
    const char* name;
    std::string block;             // what the launcher's parent passes
    int block_size;                // cbReserved2, -1 for the block's size
    std::string expect_block;      // the child's block, byte for byte; empty when
                                   // its standard slots come from GetStdHandle
};

void parent_blocks() {
    case_dir base = make_case("parent", "handles");
    HANDLE n0 = open_nul(), n1 = open_nul(), n2 = open_nul();
    HANDLE d3 = open_disk(join_path(base.dir, "d3.txt"));
    HANDLE d4 = open_disk(join_path(base.dir, "d4.txt"));
    uint32_t h0 = handle_value(n0), h1 = handle_value(n1), h2 = handle_value(n2);
    uint32_t h3 = handle_value(d3), h4 = handle_value(d4);
    const uint32_t NONE = 0xFFFFFFFF;
    const std::string CON3 = "\xC1\xC1\xC1";

    // N = 3,000 with working handles at 3, 1,000, 2,047, 2,048 and 2,999.
    std::string big_flags(3000, '\0'), big_child_flags(2048, '\0');
    std::vector<uint32_t> big_handles(3000, NONE), big_child_handles(2048, NONE);
    for (int i = 0; i < 3; i++) {
        big_flags[i] = big_child_flags[i] = '\xC1';
        big_handles[i] = big_child_handles[i] = handle_value(i == 0 ? n0 : i == 1 ? n1 : n2);
    }
    for (int i : {3, 1000, 2047, 2048, 2999}) {
        big_flags[i] = '\x01';
        big_handles[i] = h4;
        if (i < 2048) {
            big_child_flags[i] = '\x01';
            big_child_handles[i] = h4;
        }
    }
    std::string forty_flags = CON3 + std::string(37, '\0');
    std::vector<uint32_t> forty_handles = {h0, h1, h2};
    forty_handles.resize(40, NONE);

    const std::vector<parent_case> cases = {
        {"n5-no-inherit-slot", block_bytes(CON3 + "\x11\x01", {h0, h1, h2, h3, h4}), -1,
         child_block(CON3 + std::string("\x00\x01", 2), {h0, h1, h2, NONE, h4})},
        {"n40-mostly-empty", block_bytes(forty_flags, forty_handles), -1, child_block(CON3, {h0, h1, h2})},
        {"n3000-capped-at-2048", block_bytes(big_flags, big_handles), -1, child_block(big_child_flags, big_child_handles)},
        {"short-cbreserved2", block_bytes(CON3 + "\x01", {h0, h1, h2, h3}), 4 + 4 + 15, child_block(CON3, {h0, h1, h2})},
        {"n5-in-8-byte-layout", block_bytes(CON3 + "\x11\x01", {h0, h1, h2, h3, h4}, 8), -1,
         child_block(CON3 + std::string("\x00\x01", 2), {h0, h1, h2, NONE, h4})},
        {"announces-1000000-in-100-bytes", le32(1000000) + std::string(96, '\x01'), -1, ""},
    };
    for (const parent_case& pc : cases) {
        case_dir c = make_case("parent", pc.name);
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + c.reporter;
        req.directory = c.dir;
        req.give_block = true;
        req.block = as_vector(pc.block);
        req.block_size = pc.block_size;
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::string where = std::string("parent/") + pc.name;
        expect_started(where, r, c.reporter);
        std::string got = r.report["block"];
        if (pc.expect_block.empty()) {
            // Nothing adopted: only the count and size are known in advance.
            check_bytes(where, "child's block count", le32(3), got.substr(0, 4));
            check_true(where, "child's block holds 3 slots", got.size() == child_block_size(3), std::to_string(got.size()));
        } else {
            check_bytes(where, "child's block", pc.expect_block, got);
        }
    }
    CloseHandle(n0);
    CloseHandle(n1);
    CloseHandle(n2);
    CloseHandle(d3);
    CloseHandle(d4);
}

void descriptor_three() {
    case_dir c = make_case("parent", "descriptor-3-pipe");
    HANDLE read_end, write_end;
    make_pipe(&read_end, &write_end);
    HANDLE n0 = open_nul();
    uint32_t h = handle_value(n0);
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + c.reporter;
    req.directory = c.dir;
    req.give_block = true;
    req.block = as_vector(block_bytes("\xC1\xC1\xC1\x09", {h, h, h, handle_value(write_end)}));
    req.set_env.push_back({"REPORTER_FDS", "3"});
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    CloseHandle(write_end);
    std::string got = read_pipe(read_end);
    CloseHandle(read_end);
    CloseHandle(n0);
    expect_started("parent/descriptor-3-pipe", r, c.reporter);
    check_bytes("parent/descriptor-3-pipe", "bytes the child wrote to descriptor 3", "reporter fd 3\n", got);
}

// ---- what is started, and when the launcher ends ----------------------------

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


// ---- finding the program: current directory, then PATH ---------------------

// What a case puts on disk: a copy of the reporter, a batch file that runs
// the reporter with its argument text, a file that is no program, a directory.
enum file_kind { REP, BAT, TEXT, DIR };

struct placed_file {
    std::string path;  // relative to the case directory
    file_kind kind;
};

struct lookup_case {
    std::string name;
    std::vector<placed_file> files;
    std::vector<std::string> path;  // PATH elements; "@" stands for the case directory
    std::string tail;
    std::string started;            // module expected to run, relative; "" for nothing
    std::string child_line;         // expected command line; "=" for the tail itself
    outcome nothing = {};           // when nothing starts: what launchwait gives
    const char* path_name = "PATH"; // the variable's spelling; null: no PATH at all
    std::vector<std::pair<std::string, std::string>> env = {};
};

std::string replace_at(const std::string& s, const std::string& dir) {
    std::string out;
    for (char c : s) {
        if (c == '@') out += dir;
        else out += c;
    }
    return out;
}

void place(const case_dir& c, const placed_file& f) {
    std::string full = join_path(c.dir, f.path);
    size_t cut = full.find_last_of('\\');
    make_directory(full.substr(0, cut));
    switch (f.kind) {
        case REP: copy_file(g_reporter, full); break;
        case BAT: write_file(full, "@\"" + c.reporter + "\" %*\r\n"); break;
        case TEXT: write_file(full, "this is no program\r\n"); break;
        case DIR: make_directory(full); break;
    }
}

void run_lookup_cases(const std::string& group, const std::vector<lookup_case>& cases) {
    for (const lookup_case& lc : cases) {
        case_dir c = make_case(group, lc.name);
        for (const placed_file& f : lc.files) place(c, f);
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + lc.tail;
        req.directory = c.dir;
        req.unset_env.push_back("PATH");
        if (lc.path_name) {
            std::string value;
            for (size_t i = 0; i < lc.path.size(); i++) value += (i ? ";" : "") + replace_at(lc.path[i], c.dir);
            req.set_env.push_back({lc.path_name, value});
        }
        for (const auto& kv : lc.env) req.set_env.push_back(kv);
        req.child_expected = !lc.started.empty();
        launch_result r = run_launch(req, c.report);
        std::string where = group + "/" + lc.name + " [" + printable(lc.tail) + "]";
        if (lc.started.empty()) {
            expect_nothing_started(where, r, lc.nothing);
            continue;
        }
        std::string line = lc.child_line == "=" ? lc.tail : replace_at(lc.child_line, c.dir);
        expect_started(where, r, line);
        // A batch file runs the reporter; otherwise the reporter is the file.
        std::string module = lc.child_line == "=" ? join_path(c.dir, lc.started) : c.reporter;
        check_bytes(where, "file started", module, r.report["module"]);
        check_true(where, "processes in the tree", r.processes >= 2, std::to_string(r.processes));
    }
}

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

const std::vector<lookup_case>& lookup_cases() {
    static const std::vector<lookup_case> cases = {
        {"worked-example", {{"BIN\\notepad.exe", REP}}, {"@\\TOOLS", "", "@\\BIN\\"},
         "notepad readme.txt", "BIN\\notepad.exe", "="},
        {"com-before-exe", {{"tool.com", REP}, {"tool.exe", REP}}, {"@\\P"}, "tool x", "tool.com", "="},
        {"dotted-name-on-path-only", {{"P\\tool.exe", REP}}, {"@\\A", "@\\P"}, "tool.exe x", "P\\tool.exe", "="},
        {"sub-directory", {{"sub\\tool.exe", REP}, {"P\\tool.exe", REP}}, {"@\\P"}, "sub\\tool a b", "sub\\tool.exe", "="},
        {"sub-directory-no-walk", {{"P\\sub\\tool.exe", REP}}, {"@\\P"}, "sub\\tool a", "", "", NOT_FOUND},
        {"dotted-directory", {{"my.dir\\tool.exe", REP}}, {"@\\P"}, "my.dir\\tool a", "my.dir\\tool.exe", "="},
        {"forward-slashes", {{"sub\\tool.exe", REP}}, {"@\\P"}, "sub/tool a", "sub\\tool.exe", "="},
        {"path-in-other-case", {{"P\\tool.exe", REP}}, {"@\\P"}, "tool x", "P\\tool.exe", "=", {}, "Path"},
        {"no-path-at-all", {{"P\\tool.exe", REP}}, {}, "tool x", "", "", NOT_FOUND, nullptr},
        {"no-path-current-directory", {{"tool.exe", REP}}, {}, "tool x", "tool.exe", "=", {}, nullptr},
        {"earlier-bat-over-later-com", {{"A\\tool.bat", BAT}, {"B\\tool.com", REP}}, {"@\\A", "@\\B"},
         "tool x", "A\\tool.bat", "\"@\\rep.exe\" x"},
        {"bat-argument-text-verbatim", {{"P\\run.bat", BAT}}, {"@\\P"},
         "run a  \"b c\"  d ", "P\\run.bat", "\"@\\rep.exe\" a  \"b c\"  d "},
        {"cmd-argument-text-verbatim", {{"P\\run.cmd", BAT}}, {"@\\P"},
         "run x,y;z \"q\"", "P\\run.cmd", "\"@\\rep.exe\" x,y;z \"q\""},
        {"network-element-walk-goes-on", {{"P\\tool.exe", REP}}, {"\\\\nohost\\share", "@\\P"}, "tool x", "P\\tool.exe", "="},
        {"wildcard-element-ends-walk", {{"P\\tool.exe", REP}}, {"@\\*", "@\\P"}, "tool x", "", "", INVALID_NAME},
        {"invalid-image-ends-lookup", {{"tool.exe", TEXT}, {"P\\tool.exe", REP}}, {"@\\P"}, "tool x", "", "", NOT_A_PROGRAM},
        {"directory-named-like-program", {{"tool.com", DIR}, {"P\\tool.com", REP}}, {"@\\P"}, "tool x", "", "", IS_A_FOLDER},
        {"opt-out-unset", {{"tool.exe", REP}, {"P\\tool.exe", REP}}, {"@\\P"}, "tool x", "tool.exe", "="},
        {"opt-out-set", {{"tool.exe", REP}, {"P\\tool.exe", REP}}, {"@\\P"}, "tool x", "P\\tool.exe", "=", {}, "PATH",
         {{"NoDefaultCurrentDirectoryInExePath", "1"}}},
        // PATH entries in quotes, as installers write them and cmd.exe reads them
        {"quoted-path-entry", {{"P Q\\tool.exe", REP}}, {"\"@\\P Q\"", "@\\R"}, "tool x", "P Q\\tool.exe", "="},
        {"quoted-path-entry-with-semicolon", {{"A;B\\tool.exe", REP}, {"B\\tool.exe", REP}}, {"\"@\\A;B\"", "@\\B"},
         "tool x", "A;B\\tool.exe", "="},
        {"open-quote-runs-to-the-end", {{"P\\tool.exe", REP}}, {"\"@\\X", "@\\P"}, "tool x", "", "", NOT_FOUND},
        {"empty-quoted-entry", {{"P\\tool.exe", REP}}, {"\"\"", "@\\P"}, "tool x", "P\\tool.exe", "="},
        {"empty-tail-with-com-present", {{".com", REP}, {".exe", REP}, {"P\\.com", REP}}, {"@\\P"}, "", "", "", NO_NAME},
    };
    return cases;
}

// Run with the ANSI code page 932: 0x95 0x5C is one character there, so the
// name has no directory part and is found on PATH. Under 1252 the same
// bytes are the directory 0x95 and the file "x".
// 77: skipped (CTest's SKIP_RETURN_CODE) on a Windows whose ANSI code page
// is another; under Wine the test sets the locale, so a mismatch fails.
int code_page_cases(bool dbcs) {
    UINT want = dbcs ? 932 : 1252;
    if (GetACP() != want) {
        bool wine = running_on_wine();
        std::printf("the ANSI code page is %u, not %u%s\n", GetACP(), want, wine ? "" : ": skipped");
        if (!wine) return 77;
        check_true(dbcs ? "cp932" : "cp1252", "ANSI code page", false);
        return 0;
    }
    const std::string name = "\x95\x5C" "x";
    std::vector<lookup_case> cases;
    if (dbcs) {
        cases.push_back({"cp932-trail-byte-name-found-on-path", {{"P\\" + name + ".exe", REP}}, {"@\\P"},
                         name + " arg", "P\\" + name + ".exe", "="});
    } else {
        cases.push_back({"cp1252-same-bytes-are-a-directory", {{name + ".exe", REP}, {"P\\" + name + ".exe", REP}},
                         {"@\\P"}, name + " arg", name + ".exe", "="});
    }
    run_lookup_cases(dbcs ? "cp932" : "cp1252", cases);
    return 0;
}

// ---- names and arguments beyond the ANSI code page, quoted names ------------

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
        case BAT: write_file_u(full, "@\"" + c.reporter + "\" %*\r\n"); break;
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
        {"quoted-path-with-space", {{"My Tools\\probe.exe", REP}}, {}, "\"@\\My Tools\\probe.exe\" -v x",
         "My Tools\\probe.exe", "="},
        {"quoted-bare-name-on-path", {{"P\\my tool.exe", REP}}, {"@\\P"}, "\"my tool\" a", "P\\my tool.exe", "="},
        {"quoted-bat-path-with-space", {{"My Tools\\run.bat", BAT}}, {}, "\"@\\My Tools\\run.bat\" x  y",
         "My Tools\\run.bat", "\"@\\rep.exe\" x  y"},
        {"quote-then-text", {{"P\\a b.exe", REP}}, {"@\\P"}, "\"a b\"x", "P\\a b.exe", "\"a b\" x"},
        {"empty-quotes", {{".com", REP}, {"P\\.com", REP}}, {"@\\P"}, "\"\"", "", "", NO_NAME},
        {"empty-quotes-and-text", {{".exe", REP}, {"P\\.exe", REP}}, {"@\\P"}, "\"\" x", "", "", NO_NAME},
        {"unquoted-path-with-space", {{"My Tools\\probe.exe", REP}}, {}, "@\\My Tools\\probe.exe x", "", "", NOT_FOUND},
        // arguments the child must get exactly: Cyrillic, CJK, an emoji,
        // quotes; a fullwidth quotation mark and a yen sign stay themselves
        // (best-fit would make them '"' and, under 932, '\')
        {"arguments-beyond-the-code-page", {}, {}, "@\\rep.exe " + CYRILLIC + " " + HAN + " \xF0\x9F\x98\x80 \"q r\"",
         "rep.exe", "="},
        {"fullwidth-quote-and-yen", {}, {}, "@\\rep.exe a\xEF\xBC\x82 b \xC2\xA5x \xEF\xBC\x82", "rep.exe", "="},
    };
    for (const std::string& dir : {CYRILLIC, HAN, JUERGEN, EMOJI_DIR}) {
        std::string tag = "-" + std::to_string(units(dir)) + "u-" + std::to_string(dir.size()) + "b";
        cases.push_back({"full-path" + tag, {{dir + "\\probe.exe", REP}}, {}, "@\\" + dir + "\\probe.exe a b",
                         dir + "\\probe.exe", "="});
        // a non-ASCII PATH folder that does not hold it comes first
        cases.push_back({"on-path" + tag, {{"x" + dir + "\\other.exe", REP}, {dir + "\\probe.exe", REP}},
                         {"@\\x" + dir, "@\\" + dir}, "probe a", dir + "\\probe.exe", "="});
        cases.push_back({"bat" + tag, {{dir + "\\run.bat", BAT}}, {}, "@\\" + dir + "\\run.bat x",
                         dir + "\\run.bat", "\"@\\rep.exe\" x"});
    }
    return cases;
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
        expect_started_w(where, r, lc.child_line == "=" ? tail : replace_at(lc.child_line, c.dir),
                         bat ? c.reporter : join_path(c.dir, lc.started));
    }
    // The control: the legacy copy, under the system's ANSI code page, is
    // handed '?' for what that code page lacks and starts nothing.
    case_dir c = make_case(group, "legacy-copy-control");
    place_u(c, {EMOJI_DIR + "\\probe.exe", REP});
    launch_result r = run_wide(c, join_path(c.dir, EMOJI_DIR + "\\probe.exe") + " a", {}, false, legacy_launcher());
    expect_nothing_started(group + "/legacy-copy-control", r, INVALID_NAME);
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
            launch_result r = run_wide(c, "t x", {element, "@\\P"}, length == 258);
            std::string where = group + "/PATH folder of " + std::to_string(units(element)) + " units (" +
                                std::to_string(element.size()) + " bytes)";
            if (length == 258) expect_started_w(where, r, "t x", join_path(c.dir, "P\\t.exe"));
            else expect_nothing_started(where, r, NOT_FOUND);
        }
    }
}

// ---- 32-bit and 64-bit: the block in the child's width ----------------------

// The width a program's C runtime reads handles with: its image's.
int image_width(const std::string& file) {
    DWORD type = 0;
    if (!GetBinaryTypeA(file.c_str(), &type)) return 0;
    return type == SCS_64BIT_BINARY ? 8 : type == SCS_32BIT_BINARY ? 4 : 0;
}

// Every launcher with a child of each width, under a parent that passes no
// block, a 4-byte one or an 8-byte one: the child's block is in the child's
// width, and its runtime's writes through descriptors 1 (a disk file) and
// 3 (a pipe, when the parent passed one) arrive.
void widths() {
    const std::string reporters[2] = {g_reporter, g_reporter_other};
    for (const std::string& reporter : reporters) {
        int cw = image_width(reporter);
        for (int parent_width : {0, 4, 8}) {
            std::string name = "child" + std::to_string(cw * 8) + "-parent" +
                               (parent_width ? std::to_string(parent_width) + "-byte" : std::string("-none"));
            case_dir c = make_case("widths", name);
            std::string child = join_path(c.dir, "child.exe");
            copy_file(reporter, child);
            std::string out_path = join_path(c.dir, "stdout.txt");
            HANDLE out = open_disk(out_path), nul = open_nul();
            HANDLE read_end, write_end;
            make_pipe(&read_end, &write_end);
            uint32_t hn = handle_value(nul), ho = handle_value(out), hp = handle_value(write_end);
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = "launch.exe " + child + " x";
            req.directory = c.dir;
            give_std(&req, nul, out, nul);
            req.set_env.push_back({"REPORTER_FDS", "1,3"});
            std::string expect_block = block_bytes("\xC1\x81\xC1", {hn, ho, hn}, cw);
            if (parent_width) {
                req.give_block = true;
                req.block = as_vector(block_bytes("\xC1\x01\xC1\x09", {hn, ho, hn, hp}, parent_width));
                expect_block = block_bytes("\xC1\x81\xC1\x09", {hn, ho, hn, hp}, cw);
            }
            req.child_expected = true;
            launch_result r = run_launch(req, c.report);
            CloseHandle(write_end);
            std::string piped = read_pipe(read_end);
            CloseHandle(read_end);
            CloseHandle(out);
            CloseHandle(nul);
            std::string written;
            read_file(out_path, &written);
            std::string where = "widths/" + name;
            expect_started(where, r, child + " x");
            check_bytes(where, "child's block", expect_block, r.report["block"]);
            check_bytes(where, "descriptor 1 reached the disk file", "reporter fd 1\r\n", written);
            check_bytes(where, "descriptor 3 reached the pipe", parent_width ? "reporter fd 3\n" : "", piped);
            check_bytes(where, "writes through 1 and 3", parent_width ? "yy" : "yn", r.report["fds_written"]);
        }
    }
}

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

// ---- the block a batch file's command interpreter receives ------------------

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

// ---- launchwait: the wait, the status, the tree ------------------------------

// When a process was created, as a number that grows; 0 when unknown.
ULONGLONG created_at(DWORD pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    FILETIME created, ended, kernel, user;
    ULONGLONG t = 0;
    if (h && GetProcessTimes(h, &created, &ended, &kernel, &user))
        t = static_cast<ULONGLONG>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
    if (h) CloseHandle(h);
    return t;
}

// The descendants of `root` that run now, by process id; `names` gets
// their image names, a platform's desktop in parentheses. A process whose
// recorded parent id is a tree member's counts only if it was created
// after that member: ids are reused, and a process outlives its parent
// with the parent's old id (Wine reuses them within seconds).
std::vector<DWORD> process_tree(DWORD root, std::string* names) {
    struct entry {
        DWORD pid, parent;
        std::string name;
    };
    std::vector<entry> all;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 e;
    e.dwSize = sizeof e;
    for (BOOL ok = Process32First(snap, &e); ok; ok = Process32Next(snap, &e))
        all.push_back({e.th32ProcessID, e.th32ParentProcessID, e.szExeFile});
    CloseHandle(snap);
    std::vector<DWORD> tree = {root};
    for (size_t i = 0; i < tree.size(); i++)
        for (const entry& p : all)
            if (p.parent == tree[i] && p.pid != root && std::find(tree.begin(), tree.end(), p.pid) == tree.end() &&
                created_at(p.pid) >= created_at(tree[i])) {
                // A desktop a console host started is the platform's, not
                // the tree's (see DESKTOP_IN_THE_JOB): neither it nor what
                // it starts is counted.
                if (lstrcmpiA(p.name.c_str(), "explorer.exe") == 0) {
                    *names += "(" + p.name + ") ";
                    continue;
                }
                tree.push_back(p.pid);
                *names += p.name + " ";
            }
    tree.erase(tree.begin());
    return tree;
}

// The process id a reporter wrote into `path`, waiting up to 10 s for it.
DWORD wait_for_ready(const std::string& path) {
    for (int i = 0; i < 200; i++) {
        std::string text;
        if (read_file(path, &text) && !text.empty()) return static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
        Sleep(50);
    }
    return 0;
}

std::string hex32(DWORD v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(v));
    return buf;
}

struct pipe_reader {
    HANDLE read_end;
    std::string got;
};

DWORD WINAPI read_all(void* p) {
    pipe_reader* r = static_cast<pipe_reader*>(p);
    r->got = read_pipe(r->read_end);
    return 0;
}

void wait_statuses() {
    // The child's status, all 32 bits.
    // 259 (STILL_ACTIVE) is a status like any other once the child has ended.
    for (DWORD status : {0ul, 1ul, 3ul, 255ul, 259ul, 0x7FFFFFFFul, 0xC0000005ul}) {
        case_dir c = make_case("wait", "status-" + hex32(status));
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + c.reporter;
        req.directory = c.dir;
        req.set_env.push_back({"REPORTER_EXIT", std::to_string(status)});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::string where = "wait/status " + hex32(status);
        check_true(where, "child ran and reported", r.has_report);
        check_bytes(where, "launcher's status", hex32(status), hex32(r.launcher_exit));
    }
    {
        // The launcher ends after its child, which sleeps 1 s first.
        case_dir c = make_case("wait", "ends-after-child");
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + c.reporter;
        req.directory = c.dir;
        req.set_env.push_back({"REPORTER_SLEEP", "1000"});
        DWORD t0 = GetTickCount();
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        DWORD took = GetTickCount() - t0;
        const std::string where = "wait/ends-after-child";
        DWORD child = static_cast<DWORD>(std::strtoul(r.report["pid"].c_str(), nullptr, 10));
        auto at = [&](DWORD pid) {
            return std::find(r.exit_order.begin(), r.exit_order.end(), pid) - r.exit_order.begin();
        };
        check_true(where, "child ran and reported", r.has_report && child != 0);
        check_true(where, "the child's end, then the launcher's", at(child) < at(r.launcher_pid) &&
                   at(r.launcher_pid) < static_cast<long>(r.exit_order.size()),
                   "child " + std::to_string(at(child)) + ", launcher " + std::to_string(at(r.launcher_pid)));
        check_true(where, "took at least the child's second", took >= 1000, std::to_string(took) + " ms");
        std::printf("wait/ends-after-child: %lu ms\n", took);
    }
    {
        // 200,000 bytes of output through a pipe, read until it closes.
        case_dir c = make_case("wait", "output-through-a-pipe");
        HANDLE read_end, write_end;
        make_pipe(&read_end, &write_end);
        HANDLE nul = open_nul();
        pipe_reader reader = {read_end, ""};
        HANDLE thread = CreateThread(nullptr, 0, read_all, &reader, 0, nullptr);
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + c.reporter;
        req.directory = c.dir;
        give_std(&req, nul, write_end, nul);
        req.set_env.push_back({"REPORTER_OUTPUT", "200000"});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        CloseHandle(write_end);
        WaitForSingleObject(thread, 20000);
        CloseHandle(thread);
        CloseHandle(read_end);
        CloseHandle(nul);
        std::string want;
        for (int i = 0; i < 200000; i++) want += static_cast<char>('a' + i % 26);
        check_true("wait/output-through-a-pipe", "launcher status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
        check_true("wait/output-through-a-pipe", "200,000 bytes arrived whole", reader.got == want,
                   std::to_string(reader.got.size()) + " bytes");
    }
}

// launchwait is a GUI program, and a command interpreter waits for one only
// in some cases. A batch file waits for it, and so does `start "" /wait`
// typed at a prompt: both then find the program's status in %ERRORLEVEL%.
// The prompt is cmd.exe reading its commands from standard input. Typed
// there without start /wait, launchwait is not waited for: what %ERRORLEVEL%
// then holds is shown, not checked (it is the interpreter's doing).
void wait_from_cmd() {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    std::string cmd = join_path(std::string(system, n), "cmd.exe");
    struct row {
        const char* name;
        const char* batch;   // job.cmd's text, run as "cmd.exe /c job.cmd"; or
        const char* typed;   // what is typed at the prompt
        const char* want;    // the line %ERRORLEVEL% gives; null: shown only
    };
    const row rows[] = {
        {"batch-file", "@\"%L\" %R\r\n@echo status %ERRORLEVEL%\r\n", nullptr, "status 3"},
        {"prompt-start-wait", nullptr, "start \"\" /wait \"%L\" %R\r\necho status %ERRORLEVEL%\r\nexit\r\n",
         "status 3"},
        {"prompt-start-wait-not-found", nullptr,
         "start \"\" /wait \"%L\" no-such-program\r\necho status %ERRORLEVEL%\r\nexit\r\n", "status 127"},
        {"prompt-typed", nullptr, "\"%L\" %R\r\necho status %ERRORLEVEL%\r\nexit\r\n", nullptr},
    };
    for (const row& w : rows) {
        case_dir c = make_case("wait", std::string("cmd-") + w.name);
        std::string where = std::string("wait/cmd ") + w.name;
        std::string input_path = join_path(c.dir, "input.txt"), output_path = join_path(c.dir, "output.txt");
        write_file(input_path, w.typed ? expand(w.typed, g_launcher, c.reporter) : "");
        if (w.batch) write_file(join_path(c.dir, "job.cmd"), expand(w.batch, g_launcher, c.reporter));
        SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
        HANDLE in = CreateFileA(input_path.c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
        HANDLE out = CreateFileA(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                                 CREATE_ALWAYS, 0, nullptr);
        launch_request req;
        req.launcher = cmd;
        req.command_line = w.batch ? "cmd.exe /c job.cmd" : "cmd.exe";
        req.directory = c.dir;
        give_std(&req, in, out, out);
        // The child ends a second after it started, with 3: an interpreter
        // that did not wait has long read another status.
        req.set_env.push_back({"REPORTER_EXIT", "3"});
        req.set_env.push_back({"REPORTER_SLEEP", "1000"});
        bool found = std::string(w.typed ? w.typed : "").find("no-such") == std::string::npos;
        req.child_expected = found;
        launch_result r = run_launch(req, c.report);
        CloseHandle(in);
        CloseHandle(out);
        std::string output, status;
        read_file(output_path, &output);
        // The line "status N", at a line's start or after the prompt's ">"
        // (an echo of the command reads "echo status ...").
        size_t at = 0;
        while ((at = output.find("status ", at)) != std::string::npos) {
            size_t end = output.find_first_not_of("0123456789", at + 7);
            if ((at == 0 || output[at - 1] == '\n' || output[at - 1] == '>') && end > at + 7 &&
                (end == output.size() || output[end] == '\r' || output[end] == '\n'))
                status = output.substr(at, end - at);
            at += 7;
        }
        check_true(where, "cmd.exe and its tree ended", r.started && !r.timed_out);
        if (w.want) {
            check_bytes(where, "%ERRORLEVEL% after launchwait", w.want, status);
        } else {
            check_true(where, "the program ran", r.has_report);
            note(where + ": without start /wait cmd.exe gave '" + status + "' (the program ended with 3)");
        }
        if (w.want) check_true(where, found ? "the program ran" : "nothing ran", r.has_report == found);
    }
}

// Ending the launcher while its child, a batch file, runs a console program
// that waits: within 2 s no process of the tree is left. With the rig's own
// job around the launcher (as a test rig or Task Scheduler has one) and
// without.
void wait_stop() {
    for (bool caller_job : {true, false}) {
        std::string name = caller_job ? "stop-in-a-caller-job" : "stop-without-a-job";
        case_dir c = make_case("wait", name);
        std::string ready = join_path(c.dir, "ready.txt");
        DeleteFileA(ready.c_str());
        std::string event = "launch-e2e-never-" + std::to_string(GetCurrentProcessId()) + name;
        HANDLE never = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
        place(c, {"run.bat", BAT});
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launchwait.exe " + join_path(c.dir, "run.bat") + " x";
        req.directory = c.dir;
        req.set_env.push_back({"REPORTER_READY_FILE", ready});
        req.set_env.push_back({"REPORTER_WAIT_EVENT", event});
        req.set_env.push_back({"LAUNCH_REPORT", c.report});
        PROCESS_INFORMATION pi;
        const std::string where = "wait/" + name;
        if (!start_suspended(req, &pi)) {
            check_true(where, "launcher started", false);
            continue;
        }
        HANDLE job = nullptr;
        if (caller_job) {
            job = CreateJobObjectA(nullptr, nullptr);
            AssignProcessToJobObject(job, pi.hProcess);
        }
        ResumeThread(pi.hThread);
        DWORD waiter = wait_for_ready(ready);
        std::string names;
        std::vector<DWORD> tree = process_tree(pi.dwProcessId, &names);
        std::vector<HANDLE> handles;
        for (DWORD pid : tree) {
            HANDLE h = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION, FALSE, pid);
            if (h) handles.push_back(h);
        }
        bool waiter_in_tree = std::find(tree.begin(), tree.end(), waiter) != tree.end();
        DWORD t0 = GetTickCount();
        TerminateProcess(pi.hProcess, 1);
        DWORD left = handles.empty() ? WAIT_OBJECT_0
                                     : WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 2000);
        DWORD took = GetTickCount() - t0;
        int running = 0;
        for (HANDLE h : handles) {
            if (WaitForSingleObject(h, 0) == WAIT_TIMEOUT) {
                running++;
                TerminateProcess(h, 99);
            }
            CloseHandle(h);
        }
        note(where + ": " + std::to_string(tree.size()) + " processes below the launcher (" + names +
             "), all gone " + std::to_string(took) + " ms after it was ended");
        check_true(where, "the batch file's program ran", waiter != 0 && waiter_in_tree, std::to_string(waiter));
        check_true(where, "the tree held the interpreter and the program", tree.size() >= 2, std::to_string(tree.size()));
        check_true(where, "no process of the tree left after 2 s", left != WAIT_TIMEOUT && running == 0,
                   std::to_string(running) + " still running");
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
        if (job) CloseHandle(job);
        CloseHandle(never);
    }
}

// A child that starts a program in the background and ends: the launcher
// ends with the child's status, and the background program still runs.
void wait_normal_end() {
    case_dir c = make_case("wait", "background-program-keeps-running");
    std::string ready = join_path(c.dir, "background.txt");
    DeleteFileA(ready.c_str());
    std::string event = "launch-e2e-background-" + std::to_string(GetCurrentProcessId());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, event.c_str());
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launchwait.exe " + c.reporter;
    req.directory = c.dir;
    req.set_env.push_back({"REPORTER_SPAWN", "1"});
    req.set_env.push_back({"REPORTER_SPAWN_READY", ready});
    req.set_env.push_back({"REPORTER_SPAWN_EVENT", event});
    req.set_env.push_back({"REPORTER_EXIT", "5"});
    req.set_env.push_back({"LAUNCH_REPORT", c.report});
    PROCESS_INFORMATION pi;
    const std::string where = "wait/background-program-keeps-running";
    if (!start_suspended(req, &pi)) {
        check_true(where, "launcher started", false);
        return;
    }
    ResumeThread(pi.hThread);
    bool ended = WaitForSingleObject(pi.hProcess, 15000) == WAIT_OBJECT_0;
    DWORD status = 0;
    GetExitCodeProcess(pi.hProcess, &status);
    DWORD background = wait_for_ready(ready);
    HANDLE h = background ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, background) : nullptr;
    Sleep(300);  // time for a job's kill to land, had there been one
    bool alive = h && WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    check_true(where, "launcher ended", ended);
    check_true(where, "launcher status: the child's 5", status == 5, std::to_string(status));
    check_true(where, "the background program still runs after the launcher ended", alive,
               "pid " + std::to_string(background));
    if (h) {
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    SetEvent(hold);
    CloseHandle(hold);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// A program in the tree that asks to leave the job (CREATE_BREAKAWAY_FROM_JOB)
// may: ending the launcher ends its child but not that program.
void wait_breakaway() {
    case_dir c = make_case("wait", "breakaway-program-outlives-the-stop");
    std::string ready = join_path(c.dir, "ready.txt"), background_ready = join_path(c.dir, "background.txt");
    DeleteFileA(ready.c_str());
    DeleteFileA(background_ready.c_str());
    std::string tag = std::to_string(GetCurrentProcessId());
    HANDLE never = CreateEventA(nullptr, TRUE, FALSE, ("launch-e2e-never-breakaway-" + tag).c_str());
    HANDLE hold = CreateEventA(nullptr, TRUE, FALSE, ("launch-e2e-breakaway-" + tag).c_str());
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launchwait.exe " + c.reporter;
    req.directory = c.dir;
    req.set_env.push_back({"REPORTER_SPAWN", "1"});
    req.set_env.push_back({"REPORTER_SPAWN_FLAGS", "0x01000000"});
    req.set_env.push_back({"REPORTER_SPAWN_READY", background_ready});
    req.set_env.push_back({"REPORTER_SPAWN_EVENT", "launch-e2e-breakaway-" + tag});
    req.set_env.push_back({"REPORTER_READY_FILE", ready});
    req.set_env.push_back({"REPORTER_WAIT_EVENT", "launch-e2e-never-breakaway-" + tag});
    const std::string where = "wait/breakaway-program-outlives-the-stop";
    PROCESS_INFORMATION pi;
    if (!start_suspended(req, &pi)) {
        check_true(where, "launcher started", false);
        return;
    }
    ResumeThread(pi.hThread);
    DWORD child = wait_for_ready(ready), background = wait_for_ready(background_ready);
    HANDLE child_h = child ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, child) : nullptr;
    HANDLE background_h = background ? OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, background) : nullptr;
    check_true(where, "the child ran and started the program outside the job", child_h && background_h,
               "child " + std::to_string(child) + ", program " + std::to_string(background));
    TerminateProcess(pi.hProcess, 1);
    bool child_gone = child_h && WaitForSingleObject(child_h, 2000) == WAIT_OBJECT_0;
    Sleep(300);  // time for a job's kill to land, had the program been in it
    bool alive = background_h && WaitForSingleObject(background_h, 0) == WAIT_TIMEOUT;
    check_true(where, "the child ended with the launcher", child_gone);
    check_true(where, "the program outside the job still runs", alive);
    for (HANDLE h : {child_h, background_h}) {
        if (!h) continue;
        TerminateProcess(h, 0);
        CloseHandle(h);
    }
    SetEvent(hold);
    CloseHandle(hold);
    CloseHandle(never);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
}

// Nothing started: 127 or 126 and one line on standard error, written in
// one piece to a 4,096-byte pipe that is read only after the launcher has
// ended; with no standard error handle the same status and nothing
// anywhere.
void wait_failures() {
    const std::string long_name(20000, 'n');
    struct {
        const char* name;
        std::string tail;   // %D: the case directory
        const char* place;  // a text file "x.exe" or a folder "dir.exe" is put there
        DWORD status;
        std::string line;   // %D: the case directory
    } rows[] = {
        {"not-found", "%D\\missing.exe a", nullptr, 127,
         "launchwait: cannot start %D\\missing.exe: not found (system error 2)\r\n"},
        {"not-a-program", "%D\\x.exe a", "x.exe", 126,
         "launchwait: cannot start %D\\x.exe: not a program (system error 193)\r\n"},
        {"a-folder", "dir.exe a", "dir.exe", 126,
         std::string("launchwait: cannot start dir.exe: is a folder (system error ") + accepted(FOLDER_STARTED) + ")\r\n"},
        {"an-option", "/? x", nullptr, 126, "launchwait: cannot start /?: invalid name (system error 123)\r\n"},
        {"empty-command", "", nullptr, 127, "launchwait: no program named\r\n"},
        {"a-20000-byte-name", long_name + " x", nullptr, 127,
         "launchwait: cannot start " + long_name.substr(0, 300) + "...: name too long (system error 206)\r\n"},
    };
    for (auto& row : rows) {
        for (bool with_stderr : {true, false}) {
            case_dir c = make_case("wait", std::string(row.name) + (with_stderr ? "" : "-no-stderr"));
            auto fill = [&](const std::string& s) {
                std::string out;
                for (size_t i = 0; i < s.size(); i++) {
                    if (s.compare(i, 2, "%D") == 0) {
                        out += c.dir;
                        i++;
                    } else {
                        out += s[i];
                    }
                }
                return out;
            };
            if (row.place && std::string(row.place) == "x.exe")
                write_file(join_path(c.dir, "x.exe"), "this is no program\r\n");
            if (row.place && std::string(row.place) == "dir.exe") make_directory(join_path(c.dir, "dir.exe"));
            SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
            HANDLE err_read, err_write, out_read, out_write;
            CreatePipe(&err_read, &err_write, &sa, 4096);
            SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
            make_pipe(&out_read, &out_write);
            HANDLE nul = open_nul();
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = "launchwait.exe " + fill(row.tail);
            req.directory = c.dir;
            give_std(&req, nul, out_write, with_stderr ? err_write : nullptr);
            launch_result r = run_launch(req, c.report);
            CloseHandle(err_write);
            CloseHandle(out_write);
            std::string err = read_pipe(err_read), out = read_pipe(out_read);
            CloseHandle(err_read);
            CloseHandle(out_read);
            CloseHandle(nul);
            std::string where = std::string("wait/") + row.name + (with_stderr ? "" : ", no standard error");
            check_true(where, "launcher ended by itself", r.started && !r.timed_out);
            check_true(where, "launcher status " + std::to_string(row.status), r.launcher_exit == row.status,
                       std::to_string(r.launcher_exit));
            check_true(where, "nothing started", r.processes == 1 && !r.has_report, std::to_string(r.processes));
            check_bytes(where, "standard error", with_stderr ? fill(row.line) : "", err);
            check_bytes(where, "standard output", "", out);
        }
    }
}

// ---- consoles and their windows (needs a display) ---------------------------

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
    // The control: launch.exe of the same width beside the launcher, whose
    // creation flags are 0, gives a console child a console with a window.
    // Without that the display shows no windows, and a launcher that gave
    // every console one would pass the rows below as launchw.exe.
    std::string dir = g_launcher.substr(0, g_launcher.find_last_of('\\') + 1);
    bool wide = g_launcher_name.size() > 2 && g_launcher_name.compare(g_launcher_name.size() - 2, 2, "64") == 0;
    const std::vector<std::pair<std::string, const console_row*>> runs = [&] {
        static const console_row control = {"control-flags-0-launcher", "rep", {"yy", "yy"}};
        std::vector<std::pair<std::string, const console_row*>> v = {{dir + (wide ? "launch64.exe" : "launch.exe"), &control}};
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

// ---- limits: every byte, the largest blocks, PATH and command line --------

// The argument text holding every byte 0x01..0xFF. The launcher's own bytes
// are proven exact on the fake; here the bytes that reach the child are
// compared, and those the platform itself changes on the way (between the
// launcher's CreateProcessA and the child's GetCommandLineA) must be
// exactly the ones listed.
int every_byte(UINT code_page, const std::string& changed_by_platform) {
    std::string group = "bytes" + std::to_string(code_page);
    if (GetACP() != code_page) {
        std::printf("the ANSI code page is %u, not %u\n", GetACP(), code_page);
        if (!running_on_wine()) return 77;
        check_true(group, "ANSI code page", false, std::to_string(GetACP()));
        return 0;
    }
    case_dir c = make_case(group, "every-byte");
    std::string text;
    for (int b = 1; b < 256; b++) text += static_cast<char>(b);
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + c.reporter + " " + text;
    req.directory = c.dir;
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    std::string want = c.reporter + " " + text;
    std::string got = r.report["command_line"];
    check_true(group, "child ran", r.has_report && r.launcher_exit == 0);
    // Positions whose byte differs, reported as the byte values sent.
    std::string differing;
    size_t prefix = c.reporter.size() + 1;
    for (size_t i = 0; i < text.size(); i++)
        if (prefix + i >= got.size() || got[prefix + i] != text[i]) differing += text[i];
    std::printf("%s: %zu bytes sent, %zu received, %zu differ\n", group.c_str(), want.size(), got.size(), differing.size());
    check_true(group, "as many bytes received as sent", got.size() == want.size(), std::to_string(got.size()));
    if (changed_by_platform != "*") {
        check_bytes(group, "the bytes the platform changes", changed_by_platform, differing);
    } else {
        // Not measured on this platform: the single-byte range must
        // survive and the rest is shown.
        note(group + ": bytes the platform changed: " + printable(differing));
        check_true(group, "bytes 0x01..0x80 unchanged", differing.empty() || static_cast<unsigned char>(differing[0]) > 0x80);
    }
    if (changed_by_platform.empty()) check_bytes(group, "child's command line", want, got);
    return 0;
}

void limits() {
    {
        // A parent block of 2,048 slots with working handles at 3, 1,000
        // and 2,047: each reaches the child, under its own value.
        case_dir c = make_case("limits", "n2048");
        HANDLE n0 = open_nul();
        std::vector<HANDLE> disks;
        std::string flags(2048, '\0');
        std::vector<uint32_t> handles(2048, 0xFFFFFFFF);
        for (int i = 0; i < 3; i++) {
            flags[i] = '\xC1';
            handles[i] = handle_value(n0);
        }
        for (int i : {3, 1000, 2047}) {
            disks.push_back(open_disk(join_path(c.dir, "slot" + std::to_string(i) + ".txt")));
            flags[i] = '\x01';
            handles[i] = handle_value(disks.back());
        }
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + c.reporter;
        req.directory = c.dir;
        req.give_block = true;
        req.block = as_vector(block_bytes(flags, handles));
        req.set_env.push_back({"REPORTER_FDS", "3,1000,2047"});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        expect_started("limits/n2048", r, c.reporter);
        check_bytes("limits/n2048", "child's block", child_block(flags, handles), r.report["block"]);
        check_bytes("limits/n2048", "child's runtime wrote through 3, 1000, 2047", "yyy", r.report["fds_written"]);
        for (size_t k = 0; k < disks.size(); k++) {
            CloseHandle(disks[k]);
            std::string written;
            int slot = k == 0 ? 3 : k == 1 ? 1000 : 2047;
            read_file(join_path(c.dir, "slot" + std::to_string(slot) + ".txt"), &written);
            check_bytes("limits/n2048", "descriptor " + std::to_string(slot), "reporter fd " + std::to_string(slot) + "\n", written);
        }
        CloseHandle(n0);
    }
    {
        // PATH as long as a variable may be, thousands of elements, the
        // program in the last one.
        case_dir c = make_case("limits", "long-path");
        std::string dir = join_path(c.dir, "last");
        make_directory(dir);
        copy_file(g_reporter, join_path(dir, "tool.exe"));
        std::string path;
        int elements = 0;
        while (path.size() + dir.size() + 16 < 32760) {
            path += "C:\\no\\d" + std::to_string(elements++) + ";";
        }
        path += dir;
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe tool.exe x";
        req.directory = c.dir;
        req.unset_env.push_back("PATH");
        req.set_env.push_back({"PATH", path});
        DWORD t0 = GetTickCount();
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::printf("limits/long-path: PATH of %zu bytes, %d elements: %lu ms\n", path.size(), elements + 1, GetTickCount() - t0);
        expect_started("limits/long-path", r, "tool.exe x");
        check_bytes("limits/long-path", "file started", join_path(dir, "tool.exe"), r.report["module"]);
    }
    {
        // The longest command line the platform takes (32,767 characters
        // with the terminator): started whole. With a one-byte own name the
        // command block reaches 32,767 bytes: nothing starts, status 0.
        case_dir c = make_case("limits", "longest-command-line");
        struct {
            const char* what;
            std::string own;
            bool started;
        } rows[] = {{"launch.exe own name", "launch.exe ", true}, {"one-byte own name", "L ", false}};
        for (auto& row : rows) {
            std::string tail = c.reporter + " ";
            while (row.own.size() + tail.size() < 32766) tail += static_cast<char>('a' + tail.size() % 26);
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = row.own + tail;
            req.directory = c.dir;
            req.child_expected = row.started;
            launch_result r = run_launch(req, c.report);
            std::string where = std::string("limits/longest-command-line: ") + row.what;
            check_true(where, "launcher command line of 32,766 bytes", req.command_line.size() == 32766);
            if (row.started) expect_started(where, r, tail);
            else expect_nothing_started(where, r, TOO_LONG);
        }
    }
}
}  // namespace

void set_e2e_target(const e2e_target& t) {
    g_launcher = t.launcher;
    g_reporter = t.reporter;
    g_reporter_other = t.reporter_other;
    g_reporter_gui = g_reporter.substr(0, g_reporter.rfind('.')) + "-gui.exe";
    g_launcher_name = g_launcher.substr(g_launcher.find_last_of("\\/") + 1);
    g_launcher_name = g_launcher_name.substr(0, g_launcher_name.rfind('.'));
    g_no_window = g_launcher_name.compare(0, 7, "launchw") == 0;
    g_wait = g_launcher_name.compare(0, 10, "launchwait") == 0;
    // One tree per launcher: the suites of several launchers run side by side.
    g_root = join_path(t.work, g_launcher_name);
    int width = image_width(g_reporter);
    g_child_width = width ? width : static_cast<int>(sizeof(void*));
}

const std::vector<e2e_group>& e2e_groups() {
    static const std::vector<e2e_group> groups = {
        {"tail", [] { run_line_rows("tail", tail_rows()); return 0; }},
        {"split", [] { run_line_rows("split", split_rows()); long_tail(); return 0; }},
        {"handles", [] { standard_handles(); return 0; }},
        {"parent", [] { parent_blocks(); descriptor_three(); return 0; }},
        {"start", [] { starts(); return 0; }},
        {"lookup", [] { run_lookup_cases("lookup", lookup_cases()); boundary_cases(); return 0; }},
        {"limits", [] { limits(); return 0; }},
        {"display", [] { console_windows(); return 0; }},
        {"widths", [] { widths(); return 0; }},
        {"system32", [] { system32(); return 0; }},
        {"batch-block", [] { batch_block(); return 0; }},
        {"wait", [] { wait_statuses(); wait_from_cmd(); wait_stop(); wait_normal_end(); wait_breakaway(); wait_failures(); return 0; }},
        {"utf8", [] { run_utf8_cases("utf8"); utf8_limits("utf8"); return 0; }},
        {"utf8-932", [] { run_utf8_cases("utf8-932"); utf8_limits("utf8-932"); return 0; }},
        {"bytes1252", [] { return every_byte(1252, ""); }},
        {"bytes932", [] { return every_byte(932, accepted(CP932_UNMAPPED_PAIRS)); }},
        {"cp932", [] { return code_page_cases(true); }},
        {"cp1252", [] { return code_page_cases(false); }},
    };
    return groups;
}

