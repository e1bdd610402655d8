// launch.exe: a console child gets a console with a window of its own
// (the launcher never has a console to share); the launcher ends as soon
// as its child exists, with status 0 whether or not anything started.
#include "launcher/exe.h"
#include "launcher/runtime.h"

uint32_t g_child_creation_flags = 0;

void on_lookup_begins() {}

int on_child_created(const char*, const os_process&) { immediate_end(0); }

int on_nothing_started(const char*) { return 0; }

void on_startup_failure(const char* reason, startup_failure what) {
    if (what == RUNTIME_FAILED) fatal_end(reason);
    normal_end(static_cast<uint32_t>(-1));
}
