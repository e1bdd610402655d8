// The floor of any launcher: CreateProcessA of its own command tail (the
// system searches for it), then ExitProcess. No lookup, no handle table.
#include <windows.h>

extern "C" __attribute__((noreturn, force_align_arg_pointer)) void minimal_entry() {
    char* p = GetCommandLineA();
    if (*p == '"') {
        for (p++; *p && *p != '"'; p++) {
        }
        if (*p) p++;
    } else {
        while (static_cast<unsigned char>(*p) > ' ') p++;
    }
    while (*p && static_cast<unsigned char>(*p) <= ' ') p++;
    STARTUPINFOA si;
    for (unsigned i = 0; i < sizeof si; i++) reinterpret_cast<char*>(&si)[i] = 0;
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    CreateProcessA(nullptr, p, nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    ExitProcess(0);
}
