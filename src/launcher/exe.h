// What makes the exes differ. Each exe links exactly one file that defines
// all of these, the one cmake/products.cmake names for its product
// (LAUNCH_PRODUCT_NAME_FILE), built with the product's name and
// properties as LAUNCH_PRODUCT, LAUNCH_HIDES_CONSOLE and LAUNCH_WAITS.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The product's name, which begins each line it writes for a user.
extern const char g_product_name[];

// The child's creation flags: launch.exe 0 (a console child gets a console
// with a window of its own), launchw.exe OS_CREATE_NO_WINDOW (its console
// has no window), launchwait.exe that and OS_CREATE_SUSPENDED.
extern uint32_t g_child_creation_flags;

// Once the start-up is done, before the command is looked up: launchwait
// makes the job its child will run in; the others do nothing.
void on_lookup_begins();

// Once the child `file` exists. Does not return; or -1 with the error kind
// set when the child could not be set running (it has been ended, and its
// handles are closed).
int on_child_created(const char* file, const os_process& child);

// The exit status when nothing was started (the error kind is set; `name`
// is the name looked up).
int on_nothing_started(const char* name);

// How the start-up failed before the command was read: the runtime's own
// set-up (memory, thread data, locks), or the system gave no command line
// or no environment.
enum startup_failure { RUNTIME_FAILED, NO_COMMAND_OR_ENVIRONMENT };
// `reason` says what failed. Does not return.
[[noreturn]] void on_startup_failure(const char* reason, startup_failure what);
