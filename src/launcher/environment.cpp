// The environment list read by the PATH lookup.
#include "launcher/environment.h"

#include "launcher/runtime.h"
#include "platform/platform.h"

// Copies the process environment into memory the launcher owns, then indexes that copy with a
// null-terminated pointer list; the copy must succeed first, because the list is built from it.
environment_state g_environment;

int copy_process_environment() {
    char* block = os_environment_strings();
    if (!block) return -1;
    // Strings up to the empty one that closes the block, that one included.
    const char* end = block;
    while (*end) end += byte_length(end) + 1;
    // For "A=1" and "B=2", `end` stops at offset 8, so 9 bytes are copied.
    size_t size = static_cast<size_t>(end - block) + 1;
    char* copy = static_cast<char*>(allocate(size));
    if (copy) copy_bytes(copy, block, size);
    // Freed before the null check, so a failed allocation does not leak the system's block.
    os_free_environment_strings(block);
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
    // This pass must skip exactly what the counting pass skipped, or it would overrun the list.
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
