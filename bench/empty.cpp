// The floor of any process: a GUI exe that only calls ExitProcess.
#include <windows.h>

extern "C" __attribute__((noreturn)) void empty_entry() { ExitProcess(0); }
