// Finding the file to start: probe, extension completion, PATH walk.
#include "launcher/lookup.h"

#include <stdarg.h>

#include "launcher/child.h"
#include "launcher/environment.h"
#include "launcher/os_error.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/platform.h"

namespace {

const char k_extensions[4][5] = {".com", ".exe", ".bat", ".cmd"};
// The walk's limits, in UTF-16 units as the system counts its paths (bytes
// under every code page but UTF-8, where one unit takes up to 3 bytes).
const size_t k_walk_units = 260;
const size_t k_element_cap = 258;
const size_t k_bytes_per_unit = 3;
const int k_max_arguments = 15;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// "\\host" or "//host" or a mix: the walk goes on past any failure there,
// since an unreachable share says nothing about the next directory.
bool is_network_path(const char* p) { return is_separator(p[0]) && is_separator(p[1]); }

// Whether the element's last byte is a separator; a 0x5C that is the trail
// byte of a double-byte character is not.
bool ends_with_separator(const char* element, size_t length) {
    if (length == 0) return false;
    const char* last = element + length - 1;
    if (*last == '/') return true;
    return *last == '\\' && find_last_char(element, '\\') == last;
}

// Case-insensitive equality of `n` bytes, as the platform compares in the
// multibyte locale; converted to UTF-16 where the 8-bit form is missing.
bool same_name(const char* a, const char* b, int n) {
    int r = os_compare_string_a(multibyte_locale(), OS_NORM_IGNORECASE, a, n, b, n);
    if (r != 0 || os_last_error() != OS_ERROR_CALL_NOT_IMPLEMENTED) return r == OS_CSTR_EQUAL;
    uint32_t cp = g_multibyte.code_page;
    int wa_len = os_multibyte_to_wide(cp, a, n, nullptr, 0);
    int wb_len = os_multibyte_to_wide(cp, b, n, nullptr, 0);
    if (wa_len <= 0 || wb_len <= 0) return false;
    uint16_t* wa = static_cast<uint16_t*>(allocate(sizeof(uint16_t) * static_cast<size_t>(wa_len)));
    uint16_t* wb = static_cast<uint16_t*>(allocate(sizeof(uint16_t) * static_cast<size_t>(wb_len)));
    bool equal = wa && wb && os_multibyte_to_wide(cp, a, n, wa, wa_len) == wa_len &&
                 os_multibyte_to_wide(cp, b, n, wb, wb_len) == wb_len &&
                 os_compare_string_w(multibyte_locale(), OS_NORM_IGNORECASE, wa, wa_len, wb, wb_len) ==
                     OS_CSTR_EQUAL;
    release(wa);
    release(wb);
    return equal;
}

// What a probe found when its file would not start.
const int k_no_file = 0;        // nothing of that name
const int k_no_folder = 1;      // not even the folder it would be in
const int k_start_failed = 2;   // a file that exists would not start

// Starts `file` if it exists (directories count as existing files). Returns
// only on failure, with the error kind of the probe or the start: one of
// the three answers above.
int start_if_exists(const char* file, const char* const* args, const char* const* env) {
    uint32_t attributes = os_file_attributes(file);
    if (attributes == OS_INVALID_FILE_ATTRIBUTES) {
        os_error code = os_last_error();
        map_os_error(code);
        return code == OS_ERROR_PATH_NOT_FOUND ? k_no_folder : k_no_file;
    }
    start_child(file, args, env);
    if (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) mark_error_on_folder();
    return k_start_failed;
}

}  // namespace

const char* get_env_value(const char* name) {
    const char* value = nullptr;
    os_lock_enter(OS_LOCK_ENVIRONMENT);
    if (g_environment.list && name) {
        size_t n = byte_length(name);
        for (const char** e = g_environment.list; *e; e++) {
            const char* entry = *e;
            size_t i = 0;
            while (i < n && entry[i]) i++;
            if (i == n && entry[n] == '=' && same_name(entry, name, static_cast<int>(n))) {
                value = entry + n + 1;
                break;
            }
        }
    }
    os_lock_leave(OS_LOCK_ENVIRONMENT);
    return value;
}

int try_candidate(const char* candidate, const char* const* args, const char* const* env) {
    const char* work = candidate;
    char* built = nullptr;
    const char* back = find_last_char(candidate, '\\');
    const char* slash = find_last_char(candidate, '/');
    const char* anchor = !back ? slash : !slash ? back : back > slash ? back : slash;
    if (!anchor) anchor = find_first_char(candidate, ':');
    if (!anchor) {
        size_t n = byte_length(candidate);
        built = static_cast<char*>(allocate(n + 3));
        if (!built) return -1;
        built[0] = '.';
        built[1] = '\\';
        copy_bytes(built + 2, candidate, n + 1);
        work = built;
        anchor = built + 2;
    }

    if (find_last_char(anchor, '.')) {
        start_if_exists(work, args, env);
    } else {
        size_t n = byte_length(work);
        char* with_extension = static_cast<char*>(allocate(n + 5));
        if (!with_extension) {
            release(built);
            return -1;
        }
        copy_bytes(with_extension, work, n);
        for (const char* extension : k_extensions) {
            copy_bytes(with_extension + n, extension, 5);
            // The first file found is the one: a failed start tries no
            // further extension. Nor does a missing folder, which holds
            // none of them.
            if (start_if_exists(with_extension, args, env) != k_no_file) break;
        }
        release(with_extension);
    }
    release(built);
    return -1;
}

int search_and_start(const char* name, const char* const* args, const char* const* env) {
    bool has_directory = find_first_char(name, '\\') || find_first_char(name, '/');
    bool bare = !has_directory && !find_first_char(name, ':');
    // The platform's NoDefaultCurrentDirectoryInExePath opt-out: a bare name
    // is then looked for on PATH only, as its own search does.
    if (bare && !os_need_current_directory_for_exe(name)) set_error_kind(EK_ENOENT);
    else try_candidate(name, args, env);

    if (error_kind() != EK_ENOENT || has_directory) return -1;
    if (name[0] != 0 && name[1] == ':') return -1;
    const char* path = get_env_value("PATH");
    if (!path) return -1;
    const size_t buffer_size = k_walk_units * k_bytes_per_unit;
    char* buffer = static_cast<char*>(allocate(buffer_size));
    if (!buffer) return -1;

    size_t name_length = byte_length(name);
    size_t name_units = text_units(name, name_length);
    for (const char* cursor = path;;) {
        size_t n = 0, units = 0;
        // Installers write folders with ';' in them in quotes, as cmd.exe
        // reads them: a quote opens or closes a quoted part, which a ';'
        // does not end; the quotes are no part of the folder's name, and
        // one left open runs to the end of PATH.
        bool quoted = false, over = false;
        for (; *cursor && (quoted || *cursor != ';'); cursor++) {
            if (*cursor == '"') {
                quoted = !quoted;
                continue;
            }
            unsigned u = byte_units(static_cast<unsigned char>(*cursor));
            // The byte bound holds for any bytes; valid text meets the unit
            // cap first.
            if (n == k_element_cap * k_bytes_per_unit || units + u > k_element_cap) {
                over = true;
                break;
            }
            units += u;
            buffer[n++] = *cursor;
        }
        // An element longer than the cap ends the walk: its pieces would be
        // directories PATH never named.
        if (over) break;
        buffer[n] = 0;
        if (!ends_with_separator(buffer, n)) {
            buffer[n++] = '\\';
            units++;
        }
        if (units + name_units >= k_walk_units || n + name_length >= buffer_size) break;
        copy_bytes(buffer + n, name, name_length + 1);
        try_candidate(buffer, args, env);
        if (error_kind() != EK_ENOENT && !is_network_path(buffer)) break;
        if (!*cursor) break;
        cursor++;
    }
    release(buffer);
    return -1;
}

int start_program_list(const char* name, const char* const* args) {
    if (name[0] == 0) {
        // An empty command names no program; probing would start a stray
        // file named ".com" or ".exe".
        set_error_kind(EK_ENOENT);
        return -1;
    }
    return search_and_start(name, args, nullptr);
}

int start_program(const char* name, ...) {
    const char* args[k_max_arguments + 1];
    int count = 0;
    va_list ap;
    va_start(ap, name);
    for (const char* a = va_arg(ap, const char*); a; a = va_arg(ap, const char*)) {
        if (count == k_max_arguments) {
            va_end(ap);
            set_error_kind(EK_E2BIG);
            return -1;
        }
        args[count++] = a;
    }
    va_end(ap);
    args[count] = nullptr;
    return start_program_list(name, args);
}
