// The image's entry point on x86 and x86-64: no C runtime start-up runs
// before it. The loader leaves the stack only 4-byte aligned on x86;
// realign it for the compiler's assumptions.
#include "launcher/startup.h"

extern "C" __attribute__((force_align_arg_pointer, noreturn)) void launch_entry() {
    launch_process();
}
