// launchw.exe's creation flags: a console child gets a console without a
// window, which the console programs it starts share. Not DETACHED_PROCESS:
// a child with no console at all would give each console program it starts
// a window of its own. A GUI child ignores the flag and shows as usual.
#include "launcher/child.h"
#include "platform/platform.h"

uint32_t g_child_creation_flags = OS_CREATE_NO_WINDOW;
