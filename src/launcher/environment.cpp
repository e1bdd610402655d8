// The environment list read by the PATH lookup.
#include "launcher/environment.h"

#include "launcher/runtime.h"
#include "platform/platform.h"

environment_state g_environment;

int copy_process_environment() {
    // Windows documents the ANSI call's strings as OEM characters, while
    // every name found here goes on through ANSI calls: the UTF-16 block,
    // converted by the ANSI code page.
    uint16_t* wide = os_environment_strings_w();
    if (!wide) return -1;
    // Strings up to the empty one that closes the block, that one included.
    const uint16_t* end = wide;
    while (*end) {
        while (*end) end++;
        end++;
    }
    int units = static_cast<int>(end - wide) + 1;
    int size = os_wide_to_multibyte(OS_CP_ACP, wide, units, nullptr, 0);
    char* copy = size > 0 ? static_cast<char*>(allocate(static_cast<size_t>(size))) : nullptr;
    if (copy && os_wide_to_multibyte(OS_CP_ACP, wide, units, copy, size) != size) {
        release(copy);
        copy = nullptr;
    }
    os_free_environment_strings_w(wide);
    if (!copy) return -1;
    g_environment.copy = copy;
    return 0;
}

int build_environment_list() {
    size_t count = 0;
    for (const char* e = g_environment.copy; *e; e += byte_length(e) + 1)
        if (*e != '=') count++;
    const char** list = static_cast<const char**>(allocate((count + 1) * sizeof(const char*)));
    if (!list) return -1;
    size_t i = 0;
    for (const char* e = g_environment.copy; *e; e += byte_length(e) + 1)
        if (*e != '=') list[i++] = e;
    list[i] = nullptr;
    g_environment.list = list;
    return 0;
}

void release_environment() {
    release(g_environment.list);
    release(g_environment.copy);
    g_environment.list = nullptr;
    g_environment.copy = nullptr;
}
