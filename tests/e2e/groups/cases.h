// What the end-to-end groups share (cases.cpp), and each group's entry
// point, in the file named for it (tail_and_split.cpp, handles_and_parent.cpp,
// utf8.cpp for utf8 and utf8-932, bytes.cpp for bytes1252 and bytes932,
// code_pages.cpp for cp932 and cp1252). table.cpp lists the groups.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lines.h"
#include "product_exes.h"
#include "rig.h"
#include "table.h"

// ---- the target: set by set_e2e_target ------------------------------------
extern std::string g_launcher, g_reporter, g_reporter_gui, g_root;
// The reporter of the other width (the "widths" group only).
extern std::string g_reporter_other;
// The reporters without a C runtime beside each (areporter.exe beside
// reporter.exe, areporter64.exe beside reporter64.exe); "" where there is
// none. With REPORTER_STD set they take their handles from GetStdHandle.
extern std::string g_std_reporter, g_std_reporter_other;
// The launcher's file name without ".exe": "launch", "launchw64", ...
extern std::string g_launcher_name;
// The launcher's row of the build's list, and from it: console children
// get a console without a window; it waits for its child and ends with its
// status, 127 or 126 when nothing is started.
extern const product_exe* g_exe;
extern bool g_no_window;
extern bool g_wait;
// The width the reporter's runtime reads handles with, and the launcher
// must write its block in: its image's (set with the target).
extern int g_child_width;

// ---- a case -----------------------------------------------------------------
// A case's own directory, made fresh, holding a copy of the reporter.
struct case_dir {
    std::string dir, reporter, report;
};
case_dir make_case(const std::string& group, const std::string& name);
// %L: the launcher's own path; %R: the reporter's.
std::string expand(const std::string& pattern, const std::string& launcher, const std::string& reporter);
// The launcher ran, the child reported, and its command line is `command_line`.
void expect_started(const std::string& where, launch_result& r, const std::string& command_line);

// What launchwait gives when nothing starts: its status, and the reason its
// error line ends with. launch.exe and launchw.exe give 0 and write nothing.
struct outcome {
    int status;
    const char* reason;  // null: a row where something starts
};
const outcome NO_NAME = {127, k_msg_no_program};
const outcome NOT_FOUND = {127, k_reason_not_found};
const outcome NAME_TOO_LONG = {127, k_reason_name_too_long};
const outcome NOT_A_PROGRAM = {126, k_reason_not_a_program};
const outcome IS_A_FOLDER = {126, k_reason_is_a_folder};
const outcome INVALID_NAME = {126, k_reason_invalid_name};
const outcome TOO_LONG = {126, k_reason_too_long};
const outcome NOT_IN_CODE_PAGE = {126, k_reason_not_in_code_page};
void expect_nothing_started(const std::string& where, const launch_result& r, const outcome& want);

// ---- handles and blocks -------------------------------------------------------
HANDLE open_nul();                          // inheritable
HANDLE open_disk(const std::string& path);  // inheritable, made anew
std::string le32(uint32_t v);
uint32_t handle_value(HANDLE h);
// An inheritance block from flag bytes and handles, with handles of
// `width` bytes: 4, or 8 sign-extended as a 64-bit runtime has them.
std::string block_bytes(const std::string& flags, const std::vector<uint32_t>& handles, int width = 4);
// The same in the child's width, and the size of such a block of n slots.
std::string child_block(const std::string& flags, const std::vector<uint32_t>& handles);
size_t child_block_size(size_t n);
std::vector<unsigned char> as_vector(const std::string& s);
// The width a program's C runtime reads handles with: its image's; 0 when
// it cannot be told.
int image_width(const std::string& file);

// ---- the lookup cases' files ----------------------------------------------------
// What a case puts on disk: a copy of the reporter, a batch file that runs
// the reporter with its argument text, a file that is no program, a directory.
// BAT0 is a batch file that passes its own %0 (how cmd.exe names the file
// it runs) before its arguments: the case sees which file ran.
enum file_kind { REP, BAT, BAT0, TEXT, DIR };

struct placed_file {
    std::string path;  // relative to the case directory
    file_kind kind;
};

// The names a lookup case's row reads by. CASE_DIR stands for the case's
// directory in a PATH element, the tail and the child's line: CASE_DIR
// "\\P" is its folder P.
#define CASE_DIR "@"
const char AS_TYPED[] = "=";          // the child's line is the tail as typed
const char NOTHING_STARTS[] = "";     // no module: nothing may start
const char NO_LINE[] = "";            // (no child, so no line)
const char* const NO_PATH = nullptr;  // no PATH variable at all
struct lookup_case {
    std::string name;
    std::vector<placed_file> files;
    std::vector<std::string> path;  // PATH elements
    std::string tail;
    std::string started;            // module expected to run, relative, or NOTHING_STARTS
    std::string child_line;         // expected command line, or AS_TYPED
    outcome nothing = {};           // when nothing starts: what launchwait gives
    const char* path_name = "PATH"; // the variable's spelling, or NO_PATH
    std::vector<std::pair<std::string, std::string>> env = {};
};
std::string replace_at(const std::string& s, const std::string& dir);
void place(const case_dir& c, const placed_file& f);
// The bytes of a batch file of kind BAT or BAT0 that runs the case's reporter.
std::string batch_text(const case_dir& c, file_kind kind);
void run_lookup_cases(const std::string& group, const std::vector<lookup_case>& cases);
// Batch files started the ways users start them: a quoted argument, an `&`
// in quotes, a folder with `(x86)`, `R&D`, `a^b`, a path without a space,
// a name typed with a trailing dot. Each runs a BAT0 file, so its line is
// the reporter's quoted path, then what cmd.exe ran: the quoted path found
// and the argument text. The lookup group runs them under the real
// cmd.exe; the batch-block group reads the line a stand-in cmd.exe gets.
const std::vector<lookup_case>& batch_cases();
// What a batch case's cmd.exe must run: its child line after the
// reporter's quoted path, `@` for the case directory.
std::string batch_command(const lookup_case& lc);

// ---- the families' groups: 0, or 77 when the group cannot run here ------------
int tail_group();
int split_group();
int handles_group();
int parent_group();
int start_group();
int lookup_group();
int code_page_group(bool dbcs);
int utf8_group(const std::string& group);
int widths_group();
int system32_group();
int batch_block_group();
int wait_group();
int display_group();
int every_byte_group(UINT code_page, const std::string& changed_by_platform);
int limits_group();
