// launch.exe's creation flags: none. A console child whose parent has no
// console (the launcher never has one) gets a new console with a window.
#include "launcher/child.h"

uint32_t g_child_creation_flags = 0;
