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

namespace {
// A path of MAX_PATH units in bytes: 3 a unit under UTF-8.
const size_t k_path_bytes = 260 * 3;
}  // namespace

int child_handle_width(const char* file) {
    // The image query takes a full path; the file found may be relative
    // (".\\tool.exe", "sub\\tool.exe").
    char full[k_path_bytes];
    uint32_t n = os_full_path_name(file, full, sizeof full);
    switch (os_image_type(n > 0 && n < sizeof full ? full : file)) {
        case OS_IMAGE_64: return 8;
        case OS_IMAGE_32: return 4;
        // Anything else (a DOS program, a file that cannot be read) is
        // best given the launcher's own.
        default: return static_cast<int>(sizeof(os_handle));
    }
}

void join_command_block(char* block) {
    // The first entry's NUL becomes a space unless it closes the block.
    for (char* p = block; *p;) {
        while (*p) p++;
        if (p[1] == 0) break;
        *p++ = ' ';
    }
}

int create_child(const char* application, const char* file, char* block) {
    join_command_block(block);
    // CreateProcessA cuts a longer command line without a word (its ANSI
    // string has a 16-bit length); a cut command is never started.
    if (byte_length(block) > COMMAND_LINE_BYTE_CEILING) {
        set_error_kind(EK_E2BIG);
        return START_NOT_TRIED;
    }

    os_startup_info startup = {};
    ready_child_handles();
    unsigned char* inherit = build_inheritance_block(child_handle_width(application), &startup.reserved2_size);
    if (!inherit) {
        close_child_handle_copies();
        set_error_kind(EK_ENOMEM);
        return START_NOT_TRIED;
    }
    startup.cb = OS_STARTUP_INFO_SIZE;
    startup.reserved2 = inherit;
    // Go, Rust and .NET programs and those without a C runtime read no
    // block: they take their standard handles from the system.
    give_standard_handles(&startup);

    os_process child = {};
    int created = os_create_process(application, block, 1, g_child_creation_flags, &startup, &child);
    os_error code = os_last_error();
    release(inherit);
    // The child holds its own inherited handles by now.
    close_child_handle_copies();
    if (!created) {
        map_os_error(code);
        return START_CREATION_FAILED;
    }
    on_child_created(file, child);
    return START_CREATED;
}

bool is_batch_file(const char* file) {
    // The system drops the dots and spaces that end a file name, so
    // "run.bat." and "run.bat " are run.bat.
    size_t n = byte_length(file);
    while (n > 0 && (file[n - 1] == '.' || file[n - 1] == ' ')) n--;
    if (n < 4) return false;
    // A dot is never a trail byte: these four bytes are the extension.
    const char* e = file + n - 4;
    char lower[4];
    for (int i = 0; i < 4; i++) lower[i] = e[i] >= 'A' && e[i] <= 'Z' ? static_cast<char>(e[i] + 32) : e[i];
    return lower[0] == '.' && ((lower[1] == 'b' && lower[2] == 'a' && lower[3] == 't') ||
                               (lower[1] == 'c' && lower[2] == 'm' && lower[3] == 'd'));
}

namespace {

// The interpreter a batch file runs under: the system folder's, whose
// rules the command line below is written for (%ComSpec% may name
// another shell, which reads it otherwise). A 32-bit launcher on 64-bit
// Windows gets C:\Windows\system32 from GetSystemDirectoryA, which the
// system redirects to the 32-bit folder for it, as for every program it
// starts: measured under Wine in a 64-bit prefix, where a 32-bit exe's
// batch file ran under the cmd.exe placed in the 32-bit folder.
const char k_cmd_file[] = "\\cmd.exe";
// /s: cmd.exe takes the first and the last quote off the rest of the line
// and runs what is between them, whatever it holds. No /d, /v or /e: the
// AutoRun commands and the registry's defaults for delayed expansion and
// command extensions hold, as when the system starts a batch file itself.
const char k_cmd_switches[] = "cmd /s /c \"";
// What cmd.exe reads of a command line at most, in characters (UTF-16
// units): counted over all it is given, its own name, the switches and the
// outer quotes included, since which of them it counts is not documented.
const size_t k_cmd_command_limit = 8191;

// Starts the batch file `file` through cmd.exe, which runs exactly
// `"FILE" TEXT`: the path found, in quotes, then the argument text as
// typed. Named as CreateProcessA's application, a batch file would be run
// as `cmd /c LINE`, where cmd.exe takes off the first and the last quote
// of LINE unless it holds just two: `"FILE" "a b"` would then run as
// `FILE" "a b`, and an `&` that the user quoted would run a second
// command.
int start_batch_file(const char* file, const char* const* args) {
    size_t n = byte_length(file);
    char* quoted = static_cast<char*>(allocate(n + 3));
    if (!quoted) {
        set_error_kind(EK_ENOMEM);
        return START_NOT_TRIED;
    }
    quoted[0] = '"';
    copy_bytes(quoted + 1, file, n);
    quoted[n + 1] = '"';
    quoted[n + 2] = 0;
    char* command = build_command_block(args, quoted);
    release(quoted);
    if (!command) return START_NOT_TRIED;
    join_command_block(command);
    size_t command_bytes = byte_length(command);
    // cmd.exe would run a longer command cut, or refuse it.
    size_t switches = sizeof k_cmd_switches - 1;
    if (switches + text_units(command, command_bytes) + 1 > k_cmd_command_limit) {
        release(command);
        set_error_kind(EK_E2BIG);
        return START_NOT_TRIED;
    }

    char cmd[k_path_bytes + sizeof k_cmd_file];
    uint32_t folder = os_system_directory(cmd, k_path_bytes);
    if (folder == 0 || folder >= k_path_bytes) {
        if (folder) set_error_kind(EK_EINVAL);
        else map_os_error(os_last_error());
        release(command);
        return START_NOT_TRIED;
    }
    copy_bytes(cmd + folder, k_cmd_file, sizeof k_cmd_file);

    char* block = static_cast<char*>(allocate(switches + command_bytes + 3));
    if (!block) {
        release(command);
        set_error_kind(EK_ENOMEM);
        return START_NOT_TRIED;
    }
    copy_bytes(block, k_cmd_switches, switches);
    copy_bytes(block + switches, command, command_bytes);
    release(command);
    char* end = block + switches + command_bytes;
    end[0] = '"';
    end[1] = 0;
    end[2] = 0;
    int stage = create_child(cmd, file, block);
    release(block);
    return stage;
}

}  // namespace

int start_child(const char* file, const char* const* args, const char* const* /*env*/, bool is_folder) {
    // A folder named like a batch file is no batch file: it goes to the
    // system as any folder does, which refuses it.
    if (args[0] && !is_folder && is_batch_file(file)) return start_batch_file(file, args);
    char* block = build_command_block(args);
    if (!block) return START_NOT_TRIED;
    int stage = create_child(file, file, block);
    release(block);
    return stage;
}
