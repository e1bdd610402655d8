// The end-to-end rig: starts launch.exe with an exact command line, chosen
// standard handles, environment and parent inheritance block, waits for the
// whole process tree through a job object, and reads the reporter's report.
#pragma once
#include <windows.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

struct launch_request {
    std::string launcher;       // full path of the launch.exe to start
    std::string command_line;   // the launcher's command line, byte for byte
    std::string directory;      // its current directory
    std::vector<std::pair<std::string, std::string>> set_env;  // added or replaced
    std::vector<std::string> unset_env;                        // removed (any case)
    bool give_block = false;    // pass `block` as lpReserved2
    std::vector<unsigned char> block;
    int block_size = -1;        // cbReserved2; -1 for the block's size
    bool use_std = false;       // pass std_in/out/err through STARTF_USESTDHANDLES
    HANDLE std_in = nullptr, std_out = nullptr, std_err = nullptr;
    DWORD creation_flags = 0;   // added to CREATE_SUSPENDED for the launcher
    std::string hold_event;     // a named event the reporter waits on
    DWORD hold_ms = 10000;      // how long the launcher may take to end meanwhile
    // Start the launcher with CreateProcessW, as a shell or Task Scheduler
    // does: launcher, command line, directory and environment are UTF-8
    // here and reach the system as UTF-16.
    bool wide = false;
    // The case expects a child: a run in which none reported is tried once
    // more, with a note. (Under load Wine has failed a process creation
    // with a transient error; a launcher that never starts the child fails
    // both tries.)
    bool child_expected = false;
    DWORD timeout_ms = 20000;
    // Set by the rig on its second try of a case.
    bool second_try = false;
};

// The launcher's standard handles, passed through STARTF_USESTDHANDLES.
inline void give_std(launch_request* r, HANDLE in, HANDLE out, HANDLE err) {
    r->use_std = true;
    r->std_in = in;
    r->std_out = out;
    r->std_err = err;
}

struct launch_result {
    bool started = false;          // the launcher itself could be created
    DWORD launcher_exit = 0;
    // Processes seen in the job: the launcher and the programs of the tree,
    // then the platform's own, which are not the tree's and which the rig
    // does not wait for (see k_platform_differences).
    int processes = 0;
    int console_hosts = 0;         // conhost.exe
    int desktops = 0;              // explorer.exe
    bool timed_out = false;
    bool launcher_ended_first = false;  // launcher gone while the tree was held
    DWORD launcher_pid = 0;
    std::vector<DWORD> exit_order;      // process ids, as the job saw them end
    bool has_report = false;
    std::map<std::string, std::string> report;  // field -> raw bytes
    // What the launcher wrote to its standard error, read from a pipe the
    // rig gives it in a case that expects no child and passes no handles
    // of its own.
    std::string std_err;
};

// ---- where the platforms differ --------------------------------------------
enum platform_kind { ON_WINDOWS, ON_WINE_8, ON_WINE_10, PLATFORM_KINDS };
// Wine before 10 counts as Wine 8, Wine 10 and later as Wine 10.
platform_kind running_on();
const char* wine_version();  // nullptr on Windows
inline bool running_on_wine() { return running_on() != ON_WINDOWS; }

enum difference_id {
    CONSOLE_HOST_OF_A_WINDOWED_CONSOLE,
    CONSOLE_HOST_OF_A_WINDOWLESS_CONSOLE,
    DESKTOP_IN_THE_JOB,
    FOLDER_STARTED,
    CP932_UNMAPPED_PAIRS,
    STANDARD_HANDLES_OF_A_NEW_WINDOWED_CONSOLE,
    EMPTY_FIELDS_OF_A_NEW_WINDOWED_CONSOLE,
    OWN_FOLDER_ACCESS,
};
struct platform_difference {
    difference_id id;
    const char* what;
    const char* does[PLATFORM_KINDS];  // on Windows, Wine 8, Wine 10
    // The value a check compares with on each, as text; "*" takes any
    // value and shows it.
    const char* accepted[PLATFORM_KINDS];
    const char* why;
    // Under Wine 10 with no display (no X or Wayland server for its
    // windows), when that differs: what it does and what is accepted.
    const char* without_display = nullptr;
    const char* accepted_without_display = nullptr;
};
// Under Wine: whether its windows have a display (DISPLAY or
// WAYLAND_DISPLAY set); always true on Windows.
bool has_display();
extern const platform_difference k_platform_differences[];
extern const size_t k_platform_difference_count;
// This platform's accepted value for `id`.
const char* accepted(difference_id id);
// Checks `got` against this platform's accepted value (any, when "*").
void check_difference(const std::string& where, difference_id id, const std::string& got);

// When set (the check kit sets it), every launcher the rig creates is put
// into this job too, before it runs: a stopped kit ends the whole of what
// it started (end_job).
extern HANDLE g_all_launches;
// Ends every process in `job` with `status` and waits up to `ms` for none
// to be left. True when none is.
bool end_job(HANDLE job, UINT status, DWORD ms);
// Set once the kit is being stopped: the rig then starts nothing more and
// the case that asks waits for the process to end (see park_if_stopping).
extern volatile LONG g_stopping;
extern volatile LONG g_parked;  // set once the cases' thread waits there
void park_if_stopping();

// Runs one launch; the report is read from `report_path` (also passed to the
// reporter as LAUNCH_REPORT), which is deleted first.
launch_result run_launch(const launch_request& request, const std::string& report_path);
// Only creates the launcher, suspended, with the request's environment,
// standard handles and block: for cases that drive it themselves.
bool start_suspended(const launch_request& request, PROCESS_INFORMATION* pi);

// The check's mark on a folder it made: a file in it holding the check's
// line. A folder without it, or a link, is never removed. A running check
// holds the mark of its work folder open for writing (hold_mark; null when
// it cannot be made), which no other run can then read: marked_as_own is
// false for a folder in use, whatever process number its name gives.
extern const wchar_t k_owner_name[];
HANDLE hold_mark(const std::wstring& dir);
void mark_as_own(const std::wstring& dir);
bool marked_as_own(const std::wstring& dir);
bool is_link(DWORD attributes);  // a reparse point: junction, symbolic link
// Removes the mark of the marked folder `dir`, then the folder, when it
// holds nothing else (otherwise both stay); marks it again when it cannot
// be removed. True once it is gone.
bool remove_marked_empty_folder(const std::wstring& dir);
// The names a run makes in its work folder, each added to a list there
// before it is made (launch-check-made-PID.txt, one for each process of
// the run): a run removes only names on them, what an earlier run that
// was killed made too. keep_made_list opens this process's; note_made
// takes an ANSI path, note_made_u UTF-8, and adds nothing for a path
// outside the work folder or with no list open.
bool is_made_list(const std::wstring& name);
void remove_made_lists(const std::wstring& dir);
void keep_made_list(const std::string& work);
void close_made_list();  // before the list itself is removed
void note_made(const std::string& ansi_path);
void note_made_u(const std::string& utf8_path);
void note_made_w(const std::wstring& path);
// The work folder whose list is open, as given to keep_made_list; "" for none.
std::wstring made_list_folder();
// Removes what the list of the work folder `work` (UTF-16) names in its
// folder `below` ("" for all of it; a folder below goes too, once
// empty), name by name through handles of the names themselves; the mark
// and the list stay. What stays is added to `not_made` (no run made it, or
// a link) and `in_use`; how many.
size_t remove_made(const std::wstring& work, const std::wstring& below, std::vector<std::string>* not_made,
                   std::vector<std::string>* in_use);

// Removes the marked work folder `dir` (UTF-16, "\\?\" and absolute)
// by remove_made, its list and mark last, trying again for up to `wait_ms`
// while something is in use. True once it is gone.
bool remove_own_work_folder(const std::wstring& dir, int wait_ms, std::vector<std::string>* not_made,
                            std::vector<std::string>* in_use);

// A folder a case made outside the work folder (the drive-root row's),
// which a stop removes; empty for none.
extern std::wstring g_outside_folder;

// Helpers for cases.
std::string windows_path(const std::string& path);  // "/a/b" -> "Z:\a\b"
std::string join_path(const std::string& dir, const std::string& name);
bool make_directory(const std::string& path);       // with its parents
bool copy_file(const std::string& from, const std::string& to);
bool write_file(const std::string& path, const std::string& bytes);
bool read_file(const std::string& path, std::string* bytes);
std::string from_hex(const std::string& hex);
std::string printable(const std::string& bytes);    // for failure messages
HANDLE inheritable(HANDLE h);
// A pipe whose write end a child inherits and whose read end stays here.
void make_pipe(HANDLE* read_end, HANDLE* write_end);
// UTF-8 text as UTF-16, and file helpers that take UTF-8 names.
std::wstring to_wide(const std::string& utf8);
std::string from_wide(const std::wstring& w);
bool make_directory_u(const std::string& path);
bool copy_file_u(const std::string& from, const std::string& to);
bool write_file_u(const std::string& path, const std::string& bytes);

// `text` after `lead`, wrapped to 79 columns (a line of 80 leaves a blank
// line in an 80-column console); the lines after
// the first are indented by `indent`. Ends with a line break.
std::string wrapped(const std::string& lead, const std::string& text, size_t indent);
// Standard output: UTF-8 text, which a console gets as UTF-16 (so that a
// name in any script shows as named, whatever the console's code page) and
// a file or a pipe as the bytes. say_f formats as printf does. When
// g_say_to is set (a worker of the check kit), the bytes go there instead.
extern std::FILE* g_say_to;
void say_text(const std::string& utf8);
int say_f(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Prints a case's note (a measurement, a second try) wrapped to 79 columns.
void note(const std::string& text);

// Checks: print input, expected, got and the case on failure.
struct check_totals {
    int passed = 0, failed = 0;
    int launches = 0, second_tries = 0;  // run_launch's, and how many were tried again
};
extern check_totals g_totals;
// Where every failure is written as well, when set (the check kit's report).
extern std::FILE* g_failure_copy;
void check_bytes(const std::string& where, const std::string& what, const std::string& expected,
                 const std::string& got);
void check_true(const std::string& where, const std::string& what, bool ok, const std::string& detail = "");
// Prints the second tries, then "N passed, M failed"; the process exit
// code. More second tries than k_second_tries_allowed fail the group: a
// fault that only sometimes starts the child must not hide behind them.
const int k_second_tries_allowed = 2;
int finish_checks();
std::string read_pipe(HANDLE read_end);
