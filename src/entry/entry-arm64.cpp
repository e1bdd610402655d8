// The image's entry point on ARM64: no C runtime start-up runs before it.
// The ARM64 loader keeps the stack 16-byte aligned, as the ABI requires,
// so nothing is realigned (clang has no such attribute there).
#include "launcher/startup.h"

extern "C" __attribute__((noreturn)) void launch_entry() {
    launch_process();
}
