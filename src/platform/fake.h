// A scripted stand-in for the platform layer, for host tests: the test sets
// what each OS call answers, runs launcher code, then reads back every call
// in order with its arguments. Host builds link it in place of win32.cpp.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

// Thrown by the fake os_exit_process to end the launcher's call chain.
struct fake_exit {
    uint32_t status;
};

struct fake_file {
    uint32_t attributes;  // OS_INVALID_FILE_ATTRIBUTES: fails with `error`
    os_error error;
};

struct fake_process {
    std::string application;
    std::string command_line;  // the bytes up to the NUL
    int inherit_handles;
    uint32_t creation_flags;
    os_startup_info startup;             // as passed (pointers as passed)
    std::vector<unsigned char> block;    // the lpReserved2 bytes
    // What runs, as Windows documents it: `application` itself, or for a
    // batch file named as the application, or cmd.exe given /c, the
    // command that cmd.exe runs (`cmd_command`, after its quote rule) and
    // the file that command's first word names (`runs`).
    std::string runs;
    bool through_cmd = false;
    std::string cmd_command;
    // What the child's three standard handles name once it runs, by the
    // script's rules (see fake_script::consoles_are_objects): as its
    // GetStdHandle gives them (Go, Rust, .NET, no C runtime), and as a C
    // runtime takes them (the block's slot, or GetStdHandle's when the
    // slot holds none). Each is "own console", "none", "nothing" (a
    // number that names nothing there), "another console" (bound to one
    // the child is not attached to), or "file 0x..", "pipe 0x..", "char
    // 0x.." for the launcher's object of that handle.
    std::string std_view[3];
    std::string crt_view[3];
    bool created = false;  // the call succeeded (a failed one is listed too)
};

struct fake_script {
    uint32_t ansi_code_page = 1252;
    // GetCPInfo answers; a code page not listed fails. UTF-8 as Windows
    // and Wine report it: four bytes at most, no lead bytes.
    std::map<uint32_t, os_cp_info> code_pages = {{65001, os_cp_info{4, {}}}};
    bool has_command_line = true;
    std::string command_line = "launch.exe";
    // GetCommandLineW's length; -1: as many units as command_line holds.
    long command_line_units = -1;
    // The command line as the system holds it, when set: GetCommandLineA
    // is then its best-fit conversion, as Windows makes it.
    std::vector<uint16_t> command_line_w;
    bool has_environment = true;
    // The process environment, in the ANSI code page.
    std::string environment = std::string("PATH=C:\\WINDOWS\0", 16) + '\0';
    // The environment block in UTF-16, when set (in place of `environment`).
    std::vector<uint16_t> environment_w;
    // The parent's inheritance block; cbReserved2 is its size unless set.
    bool has_parent_block = false;
    std::vector<unsigned char> parent_block;
    int parent_block_size = -1;
    os_handle std_handles[3] = {0x10, 0x14, 0x18};
    std::map<os_handle, uint32_t> file_types = {
        {0x10, OS_FILE_TYPE_CHAR}, {0x14, OS_FILE_TYPE_CHAR}, {0x18, OS_FILE_TYPE_CHAR}};
    // The handles that are consoles (WriteConsoleW succeeds); a CHAR
    // handle not here is a device such as NUL.
    std::set<os_handle> console_handles;
    // Console handles opened as CONOUT$ or CONIN$: bound to the launcher's
    // console (Windows 8 and later).
    std::set<os_handle> bound_consoles;
    // GetConsoleMode answers for console_handles, as Wine's does. Windows
    // refuses it in a process attached to no console, as the launcher is.
    bool console_mode_answers = false;
    // The rules of the child's standard handles: Windows 8 and later
    // (true), or Windows 7 and before (false), where console handles are
    // the values 3, 7, 11, ... and the three start-up fields are taken
    // exactly as given. Also what VerifyVersionInfo says of 6.2.
    bool consoles_are_objects = true;
    // What VerifyVersionInfo says of 6.2 when it says otherwise than the
    // rules (Wine's 32-bit prefixes report Windows 7): -1, as the rules.
    int reports_windows_8 = -1;
    // Handles the launcher holds that are not inheritable
    // (GetHandleInformation), and those it asks of that fail.
    std::set<os_handle> not_inheritable;
    std::set<os_handle> unknown_handles;
    bool copy_fails = false;  // DuplicateHandle fails
    // Asked for handles not in file_types, when set.
    std::function<uint32_t(os_handle)> file_type_oracle;
    // GetBinaryTypeA answers by file name; others get the default, a
    // 32-bit image.
    std::map<std::string, int> image_types;
    int default_image_type = OS_IMAGE_32;
    bool create_succeeds = true;
    os_error create_error = 2;
    // The created child's handles, and the status it ends with.
    os_process child = {0x500, 0x504};
    uint32_t child_exit_code = 0;
    // ResumeThread, WaitForSingleObject and GetExitCodeProcess fail with
    // these errors when not 0.
    os_error resume_error = 0;
    os_error wait_error = 0;
    os_error exit_code_error = 0;
    // Which job call fails: none, CreateJobObjectA, SetInformationJobObject
    // setting the kill limit, AssignProcessToJobObject, or
    // SetInformationJobObject lifting it.
    enum { JOB_OK, JOB_CREATE_FAILS, JOB_LIMITS_FAIL, JOB_ASSIGN_FAILS, JOB_LIFT_FAILS } job = JOB_OK;
    os_handle job_handle = 0x600;
    bool write_fails = false;
    // The file system: a name not listed fails with error 2, or exists
    // (as a plain file) when `all_files_exist`.
    std::map<std::string, fake_file> files;
    bool all_files_exist = false;
    // Asked for names not listed, when set (the fuzzers' file systems).
    std::function<fake_file(const std::string&)> file_oracle;
    bool need_current_directory = true;
    // The current directory, from which GetFullPathNameA completes a name.
    std::string current_directory = "C:\\CWD";
    std::string system_directory = "C:\\WINDOWS\\system32";  // GetSystemDirectoryA
    os_error system_directory_error = 0;                      // it fails with this when not 0
    bool compare_a_unimplemented = false;  // CompareStringA fails with 120
    int fail_allocation = 0;               // the Nth allocation (from 1) fails
    size_t fail_allocation_size = 0;       // every allocation of this many bytes fails (0: none)
    bool tls_fails = false;
    bool locks_fail = false;
};

struct fake_state {
    fake_script script;
    std::vector<std::string> calls;  // "GetFileAttributesA(.\\tool.com)", ...
    std::vector<fake_process> processes;
    std::vector<std::string> messages;  // fatal message boxes
    std::vector<std::string> message_titles;
    std::vector<std::pair<os_handle, std::string>> writes;  // WriteFile: handle, bytes
    std::vector<std::pair<os_handle, std::vector<uint16_t>>> console_writes;  // WriteConsoleW
    std::vector<os_handle> closed;      // CloseHandle, in order
    std::map<os_handle, os_handle> copies;  // DuplicateHandle: copy, original
    std::map<void*, size_t> live_blocks;
    int allocations = 0;
    int lock_depth[OS_LOCK_COUNT] = {};
    int max_lock_depth[OS_LOCK_COUNT] = {};
    std::vector<int> env_locked_at_compare;  // lock depth at each CompareString
    os_error last_error = 0;
    std::vector<void*> tls;
    // Owns what os_environment_strings_w and os_command_line hand out.
    std::vector<uint16_t> environment_units;
    std::string command_line_bytes;
    std::vector<uint16_t> command_line_units;
    bool environment_freed = false;
};

extern fake_state g_fake;

// Frees every block still live (as the end of a process would) and starts
// from `script`, with a fresh record.
void fake_reset(const fake_script& script = fake_script());
// Declares a file in the script's file system.
void fake_add_file(const std::string& name, uint32_t attributes = 0x20);
void fake_add_failure(const std::string& name, os_error error);
