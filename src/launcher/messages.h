// Every text a user reads from the launchers, written once: the exes build
// their lines from these, and the tests (C++, and the scripts through
// scripts/messages.sh) and the guide (cmake/make-guide.cmake) read them
// from here. Each line begins with the product's name (g_product_name),
// then:
//   ": cannot start NAME: REASON (system error N)"  nothing could start
//   ": no program named"                            an empty command
//   ": lost FILE: REASON (system error N)"          the wait failed
//   ": START-UP FAILURE"                            before the command
// " (system error N)" only when the system gave a code; a NAME past
// k_name_shown bytes ends in k_msg_cut.
#pragma once
#include <stddef.h>

constexpr char k_msg_cannot_start[] = ": cannot start";
constexpr char k_msg_no_program[] = ": no program named";
constexpr char k_msg_lost[] = ": lost ";
constexpr char k_msg_reason[] = ": ";
constexpr char k_msg_system_error[] = " (system error ";
constexpr char k_msg_system_error_end[] = ")";
constexpr char k_msg_cut[] = "...";
constexpr char k_msg_line_end[] = "\r\n";
// How much of a name a line shows, in bytes, cut at a character's start.
constexpr size_t k_name_shown = 300;

// The reasons, in a few words: each error kind's, the few system errors
// that say more than their kind, and a folder's.
constexpr char k_reason_failed[] = "failed";
constexpr char k_reason_not_found[] = "not found";
constexpr char k_reason_too_long[] = "too long";
constexpr char k_reason_not_a_program[] = "not a program";
constexpr char k_reason_invalid_handle[] = "invalid handle";
constexpr char k_reason_no_such_process[] = "no such process";
constexpr char k_reason_no_more_processes[] = "no more processes";
constexpr char k_reason_out_of_memory[] = "out of memory";
constexpr char k_reason_access_denied[] = "access denied";
constexpr char k_reason_already_exists[] = "already exists";
constexpr char k_reason_other_device[] = "on another device";
constexpr char k_reason_too_many_files[] = "too many open files";
constexpr char k_reason_disk_full[] = "disk full";
constexpr char k_reason_broken_pipe[] = "broken pipe";
constexpr char k_reason_folder_not_empty[] = "folder not empty";
constexpr char k_reason_invalid_name[] = "invalid name";
constexpr char k_reason_name_too_long[] = "name too long";
constexpr char k_reason_is_a_folder[] = "is a folder";
constexpr char k_reason_not_in_code_page[] = "a character the code page lacks";

// The start-up's failures, before the command is read.
constexpr char k_startup_thread_data[] = "cannot set up per-thread data";
constexpr char k_startup_locks[] = "cannot create the runtime locks";
constexpr char k_startup_handle_table[] = "not enough memory for the file-handle table";
constexpr char k_startup_no_command_line[] = "no command line";
constexpr char k_startup_environment[] = "cannot read the environment";
constexpr char k_startup_environment_list[] = "not enough memory for the environment list";

// Every reason and start-up failure above; a line's buffer is sized by
// the longest (launchwait.cpp's static_assert), so a new text goes here too.
constexpr const char* k_all_reasons[] = {
    k_reason_failed, k_reason_not_found, k_reason_too_long, k_reason_not_a_program, k_reason_invalid_handle,
    k_reason_no_such_process, k_reason_no_more_processes, k_reason_out_of_memory, k_reason_access_denied,
    k_reason_already_exists, k_reason_other_device, k_reason_too_many_files, k_reason_disk_full,
    k_reason_broken_pipe, k_reason_folder_not_empty, k_reason_invalid_name, k_reason_name_too_long,
    k_reason_is_a_folder, k_reason_not_in_code_page, k_startup_thread_data, k_startup_locks, k_startup_handle_table,
    k_startup_no_command_line, k_startup_environment, k_startup_environment_list,
};

constexpr size_t longest_text(const char* const* texts, size_t count) {
    size_t most = 0;
    for (size_t i = 0; i < count; i++) {
        size_t n = 0;
        while (texts[i][n]) n++;
        if (n > most) most = n;
    }
    return most;
}
constexpr size_t k_longest_reason = longest_text(k_all_reasons, sizeof k_all_reasons / sizeof k_all_reasons[0]);
