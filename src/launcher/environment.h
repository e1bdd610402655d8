// The launcher's environment list: NAME=value strings copied once at
// start-up from the process environment, without the "=X:" entries.
#pragma once

struct environment_state {
    char* copy;           // the copied block
    const char** list;    // entries into `copy`, closed by null
};
extern environment_state g_environment;

// Copies the process environment block. 0 on success; -1 when the platform
// gives none or it cannot be copied.
int copy_process_environment();
// Builds the list from the copy. 0 on success; -1 when out of memory.
int build_environment_list();
// Releases the list and the copy (an exit-time routine).
void release_environment();
