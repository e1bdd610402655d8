// The products that end as soon as their child exists, with status 0
// whether or not anything started (launch.exe, launchw.exe): one file,
// built once per product with the list's LAUNCH_PRODUCT (its name) and
// LAUNCH_HIDES_CONSOLE (cmake/products.cmake).
// LAUNCH_HIDES_CONSOLE 0: a console child gets a console with a window of
// its own (the launcher never has a console to share). 1: a console
// without a window, which the console programs it starts share; not
// DETACHED_PROCESS, as a child with no console at all would give each
// console program it starts a window of its own. A GUI child ignores the
// flag and shows as usual.
#include "launcher/exe.h"
#include "launcher/runtime.h"

const char g_product_name[] = LAUNCH_PRODUCT;

uint32_t g_child_creation_flags = LAUNCH_HIDES_CONSOLE ? OS_CREATE_NO_WINDOW : 0;

void on_lookup_begins() {}

int on_child_created(const char*, const os_process&) { immediate_end(0); }

int on_nothing_started(const char*) { return 0; }

void on_startup_failure(const char* reason, startup_failure what) {
    if (what == RUNTIME_FAILED) fatal_end(g_product_name, reason);
    normal_end(static_cast<uint32_t>(-1));
}
