// Finding the file to start: probe, extension completion, PATH walk. The
// rules it follows, case by case, are docs/rules.md's "The command, the
// lookup, the child"; what Windows documents of each call it makes,
// docs/measured.md's table.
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
// under every code page but UTF-8, where one unit takes up to 3 bytes). A
// PATH element may hold k_element_cap units: with the separator added and
// a name of at least one unit that makes 260, k_walk_units, the most a
// path may have with its terminating NUL; the candidate (element,
// separator, name) must stay below that.
const size_t k_walk_units = 260;
const size_t k_element_cap = k_walk_units - 2;
const size_t k_bytes_per_unit = 3;
const int k_max_arguments = 15;

bool is_separator(char c) { return c == '\\' || c == '/'; }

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
    int wa_len = os_multibyte_to_wide(cp, OS_MB_ERR_INVALID_CHARS, a, n, nullptr, 0);
    int wb_len = os_multibyte_to_wide(cp, OS_MB_ERR_INVALID_CHARS, b, n, nullptr, 0);
    if (wa_len <= 0 || wb_len <= 0) return false;
    uint16_t* wa = static_cast<uint16_t*>(allocate(sizeof(uint16_t) * static_cast<size_t>(wa_len)));
    uint16_t* wb = static_cast<uint16_t*>(allocate(sizeof(uint16_t) * static_cast<size_t>(wb_len)));
    bool equal = wa && wb && os_multibyte_to_wide(cp, OS_MB_ERR_INVALID_CHARS, a, n, wa, wa_len) == wa_len &&
                 os_multibyte_to_wide(cp, OS_MB_ERR_INVALID_CHARS, b, n, wb, wb_len) == wb_len &&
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
// The lookup ends whatever the error kind says: a child was created (and
// then could not be set running), or memory ran short, the launcher's own
// or the system's. The walk would otherwise go on past either and start a
// program that the rules do not name.
const int k_lookup_over = 3;

// Starts `file` if it exists (directories count as existing files). Returns
// only on failure, with the error kind of the probe or the start: one of
// the four answers above.
int start_if_exists(const char* file, const char* const* args, const char* const* env) {
    uint32_t attributes = os_file_attributes(file);
    if (attributes == OS_INVALID_FILE_ATTRIBUTES) {
        os_error code = os_last_error();
        map_os_error(code);
        // The system short of memory says nothing of the file.
        if (error_kind() == EK_ENOMEM) return k_lookup_over;
        return code == OS_ERROR_PATH_NOT_FOUND ? k_no_folder : k_no_file;
    }
    int stage = start_child(file, args, env, (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) != 0);
    if (stage == START_CREATED || error_kind() == EK_ENOMEM) return k_lookup_over;
    // Only the system's refusal to create it says "folder": a command too
    // long or memory short failed before any creation was tried.
    if (stage == START_CREATION_FAILED && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY)) mark_error_on_folder();
    return k_start_failed;
}

// A failed allocation ends the lookup: passing over a directory in silence
// would start a later one's program.
bool out_of_memory() {
    set_error_kind(EK_ENOMEM);
    return true;
}

// Whether the walk goes on after trying `candidate` (and the lookup is not
// over): past a name not found there, and past any failure on a network
// path ("\\host" or "//host" or a mix), since an unreachable share says
// nothing about the next directory.
bool walk_goes_on(const char* candidate) {
    return error_kind() == EK_ENOENT || (is_separator(candidate[0]) && is_separator(candidate[1]));
}

// Reads the next PATH element from `*cursor` into `buffer` (its quotes
// removed), leaving `*cursor` at the ';' that ends it or at the end of
// PATH; `*n` and `*units` get its length in bytes and units. False when it
// is longer than the cap (the walk ends). Installers write folders with
// ';' in them in quotes, as cmd.exe reads them: a quote opens or closes a
// quoted part, which a ';' does not end, and one left open runs to the end
// of PATH.
bool next_element(const char** cursor, char* buffer, size_t* n, size_t* units) {
    bool quoted = false;
    const char* p = *cursor;
    *n = 0;
    *units = 0;
    for (; *p && (quoted || *p != ';'); p++) {
        if (*p == '"') {
            quoted = !quoted;
            continue;
        }
        unsigned u = byte_units(static_cast<unsigned char>(*p));
        // The byte bound holds for any bytes; valid text meets the unit cap
        // first.
        if (*n == k_element_cap * k_bytes_per_unit || *units + u > k_element_cap) return false;
        *units += u;
        buffer[(*n)++] = *p;
    }
    buffer[*n] = 0;
    *cursor = p;
    return true;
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

bool try_candidate(const char* candidate, const char* const* args, const char* const* env) {
    const char* work = candidate;
    char* built = nullptr;
    const char* back = find_last_char(candidate, '\\');
    const char* slash = find_last_char(candidate, '/');
    const char* anchor = !back ? slash : !slash ? back : back > slash ? back : slash;
    if (!anchor) anchor = find_first_char(candidate, ':');
    if (!anchor) {
        size_t n = byte_length(candidate);
        built = static_cast<char*>(allocate(n + 3));
        if (!built) return out_of_memory();
        built[0] = '.';
        built[1] = '\\';
        copy_bytes(built + 2, candidate, n + 1);
        work = built;
        anchor = built + 2;
    }

    int found = k_no_file;
    if (find_last_char(anchor, '.')) {
        found = start_if_exists(work, args, env);
    } else {
        size_t n = byte_length(work);
        char* with_extension = static_cast<char*>(allocate(n + 5));
        if (!with_extension) {
            release(built);
            return out_of_memory();
        }
        copy_bytes(with_extension, work, n);
        for (const char* extension : k_extensions) {
            copy_bytes(with_extension + n, extension, 5);
            // The first file found is the one: a failed start tries no
            // further extension. Nor does a missing folder, which holds
            // none of them.
            found = start_if_exists(with_extension, args, env);
            if (found != k_no_file) break;
        }
        release(with_extension);
    }
    release(built);
    return found == k_lookup_over;
}

int search_and_start(const char* name, const char* const* args, const char* const* env) {
    bool has_directory = find_first_char(name, '\\') || find_first_char(name, '/');
    bool bare = !has_directory && !find_first_char(name, ':');
    bool over = false;
    // The platform's NoDefaultCurrentDirectoryInExePath opt-out: a bare name
    // is then looked for on PATH only, as its own search does.
    if (bare && !os_need_current_directory_for_exe(name)) set_error_kind(EK_ENOENT);
    else over = try_candidate(name, args, env);

    if (over || error_kind() != EK_ENOENT || has_directory) return -1;
    if (name[0] != 0 && name[1] == ':') return -1;
    const char* path = get_env_value("PATH");
    if (!path) return -1;
    const size_t buffer_size = k_walk_units * k_bytes_per_unit;
    char* buffer = static_cast<char*>(allocate(buffer_size));
    if (!buffer) {
        out_of_memory();
        return -1;
    }

    size_t name_length = byte_length(name);
    size_t name_units = text_units(name, name_length);
    for (const char* cursor = path;; cursor++) {
        size_t n, units;
        // An element longer than the cap ends the walk: its pieces would be
        // directories PATH never named.
        if (!next_element(&cursor, buffer, &n, &units)) break;
        // An empty element (";;", a leading or trailing ';', "") names no
        // folder: it is passed over, not read as the root of the current
        // drive, where any user may create a folder or plant a program.
        if (n > 0) {
            if (!ends_with_separator(buffer, n)) {
                buffer[n++] = '\\';
                units++;
            }
            if (units + name_units >= k_walk_units || n + name_length >= buffer_size) break;
            copy_bytes(buffer + n, name, name_length + 1);
            if (try_candidate(buffer, args, env) || !walk_goes_on(buffer)) break;
        }
        if (!*cursor) break;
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
