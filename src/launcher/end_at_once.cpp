// launch.exe and launchw.exe: the launcher ends as soon as its child
// exists, and ends with status 0 when nothing could be started. The
// child's handles close with the launcher's process.
#include "launcher/child.h"
#include "launcher/runtime.h"

void on_child_created(const os_process&) { immediate_end(); }

int on_nothing_started(const char*) { return 0; }
