// The environment list read by the PATH lookup.
#include "launcher/environment.h"

#include "launcher/exact_text.h"
#include "launcher/runtime.h"
#include "platform/platform.h"

// Copies the process environment into memory the launcher owns, then indexes that copy with a
// null-terminated pointer list; the copy must succeed first, because the list is built from it.
environment_state g_environment;

namespace {

// Where the element of a value that starts at `p` ends (before `end`): at
// the first ';' outside quotes, as the PATH walk reads its elements.
const uint16_t* element_end(const uint16_t* p, const uint16_t* end) {
    bool quoted = false;
    for (; p < end && (quoted || *p != ';'); p++)
        if (*p == '"') quoted = !quoted;
    return p;
}

// Converts the piece [p, end) into `out` (room for `room` bytes) when it
// converts exactly: its byte count, or 0 for an empty piece or one that
// does not convert exactly.
int put_exact(const uint16_t* p, const uint16_t* end, char* out, int room) {
    if (p == end) return 0;
    int n = to_ansi_exactly(p, static_cast<int>(end - p), out, room);
    return n < 0 ? 0 : n;
}

// The block piece by piece, into `copy` of `size` bytes: an entry whose
// name does not convert exactly is left out whole (a look-alike of PATH
// would become PATH); in a value, each ';'-separated element that does not
// convert exactly is left out, so that the walk passes it by as it passes
// an empty element. The separators stay.
void copy_exact_pieces(const uint16_t* wide, char* copy, int size) {
    // Each piece that converts exactly takes the bytes it takes in the
    // whole, so this fits; two bytes stay for the closing NULs whatever
    // happens, and an entry that would not fit is left out.
    size -= 2;
    int at = 0;
    for (const uint16_t* entry = wide; *entry && size > 0;) {
        const uint16_t* end = entry;
        while (*end) end++;
        int start = at;
        const uint16_t* equals = entry + 1;
        while (equals < end && *equals != '=') equals++;
        int name = to_ansi_exactly(entry, static_cast<int>(equals - entry), copy + at, size - at);
        if (name > 0) {
            at += name;
            if (equals < end && at < size) {
                copy[at++] = '=';
                for (const uint16_t* p = equals + 1; p < end && at < size;) {
                    const uint16_t* q = element_end(p, end);
                    at += put_exact(p, q, copy + at, size - at);
                    if (q < end && at < size) copy[at++] = ';';
                    p = q < end ? q + 1 : q;
                }
            }
            if (at < size) copy[at++] = 0;
            else at = start;
        }
        entry = end + 1;
    }
    copy[at] = 0;
    copy[at + 1] = 0;
}

}  // namespace

int copy_process_environment() {
    // Windows documents the ANSI call's strings as OEM characters, while
    // every name found here goes on through ANSI calls: the UTF-16 block,
    // converted to the ANSI code page, exactly.
    uint16_t* wide = os_environment_strings_w();
    if (!wide) return -1;
    // Strings up to the empty one that closes the block, that one included.
    const uint16_t* end = wide;
    while (*end) {
        while (*end) end++;
        end++;
    }
    int units = static_cast<int>(end - wide) + 1;
    int size = to_ansi_exactly(wide, units, nullptr, 0);
    bool exact = size > 0;
    // Otherwise piece by piece, within what the whole takes converted best
    // fit: each piece that converts exactly takes as many bytes there.
    if (!exact) {
        size = os_wide_to_multibyte(OS_CP_ACP, 0, wide, units, nullptr, 0, nullptr);
        if (size == 1) size = 2;
    }
    char* copy = size > 0 ? static_cast<char*>(allocate(static_cast<size_t>(size))) : nullptr;
    if (copy && exact && to_ansi_exactly(wide, units, copy, size) != size) {
        release(copy);
        copy = nullptr;
    } else if (copy && !exact) {
        copy_exact_pieces(wide, copy, size);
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
