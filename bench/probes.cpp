// The floor of a lookup that finds nothing: the existence checks the
// launcher's rules require for a bare name without a dot (the current
// directory, then each PATH directory, each with .com, .exe, .bat and
// .cmd), and nothing else; then ExitProcess. No command split, no handle
// table, no code page, no limits.
#include <windows.h>

namespace {

// Static: no stack frame over 4 KB, since nothing here probes the stack.
char g_path[32768];
char g_candidate[1024];

void probe_all(const char* dir, unsigned dir_length, const char* name) {
    static const char extensions[4][5] = {".com", ".exe", ".bat", ".cmd"};
    unsigned n = 0;
    for (unsigned i = 0; i < dir_length && n < 700; i++) g_candidate[n++] = dir[i];
    g_candidate[n++] = '\\';
    for (const char* p = name; *p && n < 1000; p++) g_candidate[n++] = *p;
    for (const char* e : extensions) {
        for (unsigned i = 0; i < 5; i++) g_candidate[n + i] = e[i];
        GetFileAttributesA(g_candidate);
    }
}

}  // namespace

extern "C" __attribute__((noreturn, force_align_arg_pointer)) void probes_entry() {
    char* p = GetCommandLineA();
    while (static_cast<unsigned char>(*p) > ' ') p++;
    while (*p && static_cast<unsigned char>(*p) <= ' ') p++;
    const char* name = p;
    probe_all(".", 1, name);
    DWORD length = GetEnvironmentVariableA("PATH", g_path, sizeof g_path);
    if (length && length < sizeof g_path) {
        for (char* element = g_path;;) {
            char* end = element;
            while (*end && *end != ';') end++;
            if (end > element) probe_all(element, static_cast<unsigned>(end - element), name);
            if (!*end) break;
            element = end + 1;
        }
    }
    ExitProcess(0);
}
