// launchw.exe: a console child gets a console without a window, which the
// console programs it starts share. Not DETACHED_PROCESS: a child with no
// console at all would give each console program it starts a window of its
// own. A GUI child ignores the flag and shows as usual. Otherwise as
// launch.exe: it ends once the child exists, with status 0 whether or not
// anything started.
#include "launcher/exe.h"
#include "launcher/runtime.h"

uint32_t g_child_creation_flags = OS_CREATE_NO_WINDOW;

void on_lookup_begins() {}

int on_child_created(const char*, const os_process&) { immediate_end(0); }

int on_nothing_started(const char*) { return 0; }

void on_startup_failure(const char* reason, startup_failure what) {
    if (what == RUNTIME_FAILED) fatal_end(reason);
    normal_end(static_cast<uint32_t>(-1));
}
