// Child start: command block, start-up information, CreateProcessA.
#include "launcher/child.h"

#include "launcher/exe.h"
#include "launcher/handles.h"
#include "launcher/os_error.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/platform.h"

char* build_command_block(const char* const* args, const char* first) {
    // The limit counts what the system counts: UTF-16 units, which are
    // bytes under every code page but UTF-8.
    size_t size = 2, units = 2;
    for (const char* const* a = args; *a && units <= 32767; a++) {
        const char* entry = a == args && first ? first : *a;
        size_t n = byte_length(entry);
        size += n + 1;
        units += text_units(entry, n) + 1;
    }
    if (units > COMMAND_BLOCK_LIMIT) {
        set_error_kind(EK_E2BIG);
        return nullptr;
    }
    char* block = static_cast<char*>(allocate(size));
    if (!block) {
        set_error_kind(EK_ENOMEM);
        return nullptr;
    }
    char* p = block;
    if (!args[0]) {
        p++;
    } else {
        const char* entry = first ? first : args[0];
        size_t n = byte_length(entry) + 1;
        copy_bytes(p, entry, n);
        p += n;
        for (const char* const* a = args + 1; *a; a++) {
            n = byte_length(*a);
            copy_bytes(p, *a, n);
            p += n;
            *p++ = ' ';
        }
    }
    p[-1] = 0;
    p[0] = 0;
    return block;
}

int child_handle_width(const char* file) {
    switch (os_image_type(file)) {
        case OS_IMAGE_64: return 8;
        case OS_IMAGE_32: return 4;
        // A batch file runs under the command interpreter of the launcher's
        // own width, and anything else is best given the launcher's own.
        default: return static_cast<int>(sizeof(os_handle));
    }
}

int create_child(const char* file, char* block) {
    // The first entry's NUL becomes a space unless it closes the block.
    for (char* p = block; *p;) {
        while (*p) p++;
        if (p[1] == 0) break;
        *p++ = ' ';
    }
    // CreateProcessA cuts a longer command line without a word (its ANSI
    // string has a 16-bit length); a cut command is never started.
    if (byte_length(block) > COMMAND_LINE_BYTE_CEILING) {
        set_error_kind(EK_E2BIG);
        return START_NOT_TRIED;
    }

    os_startup_info startup = {};
    unsigned char* inherit = build_inheritance_block(child_handle_width(file), &startup.reserved2_size);
    if (!inherit) {
        set_error_kind(EK_ENOMEM);
        return START_NOT_TRIED;
    }
    startup.cb = OS_STARTUP_INFO_SIZE;
    startup.reserved2 = inherit;

    os_process child = {};
    int created = os_create_process(file, block, 1, g_child_creation_flags, &startup, &child);
    os_error code = os_last_error();
    release(inherit);
    if (!created) {
        map_os_error(code);
        return START_CREATION_FAILED;
    }
    on_child_created(file, child);
    return START_CREATED;
}

bool is_batch_file(const char* file) {
    size_t n = byte_length(file);
    if (n < 4) return false;
    // A dot is never a trail byte: these four bytes are the extension.
    const char* e = file + n - 4;
    char lower[4];
    for (int i = 0; i < 4; i++) lower[i] = e[i] >= 'A' && e[i] <= 'Z' ? static_cast<char>(e[i] + 32) : e[i];
    return lower[0] == '.' && ((lower[1] == 'b' && lower[2] == 'a' && lower[3] == 't') ||
                               (lower[1] == 'c' && lower[2] == 'm' && lower[3] == 'd'));
}

int start_child(const char* file, const char* const* args, const char* const* /*env*/) {
    // The system hands a batch file to cmd.exe, which reads the first word
    // of the command line and looks that name up again by its own rules
    // (the current folder whatever NoDefaultCurrentDirectoryInExePath says,
    // its own PATHEXT, an empty PATH entry): another file than the one
    // found here could run, or none. Its first word is the path found, in
    // quotes, so that exactly that file runs; the argument text follows as
    // typed.
    char* quoted = nullptr;
    if (args[0] && is_batch_file(file)) {
        size_t n = byte_length(file);
        quoted = static_cast<char*>(allocate(n + 3));
        if (!quoted) {
            set_error_kind(EK_ENOMEM);
            return START_NOT_TRIED;
        }
        quoted[0] = '"';
        copy_bytes(quoted + 1, file, n);
        quoted[n + 1] = '"';
        quoted[n + 2] = 0;
    }
    char* block = build_command_block(args, quoted);
    release(quoted);
    if (!block) return START_NOT_TRIED;
    int stage = create_child(file, block);
    release(block);
    return stage;
}
