// The command tail, its cut into program name and argument text, and the
// launcher's entry.
#include "launcher/entry.h"

#include "launcher/exact_text.h"
#include "launcher/exe.h"
#include "launcher/lookup.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/platform.h"

namespace {

const size_t k_tail_buffer = 256;

bool is_blank(unsigned char b) { return b != 0 && b <= 0x20; }

// The quote that closes a quoted name opened just before `p`, or the
// terminator when none does. Only a quote at a character start counts: in
// a DBCS code page 0x22 can be a trail byte.
const char* closing_quote(const char* p) {
    while (*p && *p != '"') p += char_length(p);
    return p;
}

}  // namespace

const char* take_command_tail(const char* command_line) {
    const char* p = command_line;
    if (*p == '"') {
        p = closing_quote(p + 1);
        if (*p) p++;
    } else {
        while (static_cast<unsigned char>(*p) > 0x20) p++;
    }
    while (is_blank(static_cast<unsigned char>(*p))) p++;
    return p;
}

namespace {

// Whether `command_line` is byte for byte the exact conversion of the line
// the system holds.
bool is_exact_copy(const char* command_line) {
    const uint16_t* wide = os_command_line_w();
    if (!wide) return false;
    int units = 0;
    while (wide[units]) units++;
    size_t length = byte_length(command_line);
    if (units == 0) return length == 0;
    int needed = to_ansi_exactly(wide, units, nullptr, 0);
    if (needed < 0 || static_cast<size_t>(needed) != length) return false;
    char small[k_tail_buffer];
    char* exact = needed <= static_cast<int>(sizeof small) ? small : static_cast<char*>(allocate(static_cast<size_t>(needed)));
    if (!exact) return false;
    bool same = to_ansi_exactly(wide, units, exact, needed) == needed;
    for (int i = 0; same && i < needed; i++) same = exact[i] == command_line[i];
    if (exact != small) release(exact);
    return same;
}

}  // namespace

int command_line_fault(const char* command_line) {
    // Only a UTF-8 copy can be cut: 32,767 units of a double-byte code page
    // fit in 65,535 bytes.
    if (code_page_is_utf8() && text_units(command_line, byte_length(command_line)) != os_command_line_units())
        return EK_E2BIG;
    return is_exact_copy(command_line) ? EK_NONE : EK_EILSEQ;
}

int launcher_main(const char* tail, int fault) {
    // Three strings of the tail's length at most: the program name as
    // typed, the name to look up, the argument text.
    char buffers[3 * k_tail_buffer];
    size_t length = byte_length(tail);
    char* typed = buffers;
    if (length >= k_tail_buffer) {
        // A longer tail is launched whole, in buffers sized to it.
        typed = static_cast<char*>(allocate(3 * (length + 1)));
        if (!typed) {
            set_error_kind(EK_ENOMEM);
            return on_nothing_started("");
        }
    }
    char* name = typed + length + 1;
    char* text = name + length + 1;
    const char* rest = nullptr;  // the argument text, in the tail
    if (tail[0] == '"') {
        // A quoted name runs to the next quote (a Windows file name holds
        // no quote), or to the end when unclosed.
        const char* close = closing_quote(tail + 1);
        size_t inside = static_cast<size_t>(close - tail) - 1;
        copy_bytes(name, tail + 1, inside);
        name[inside] = 0;
        size_t typed_length = *close ? inside + 2 : inside + 1;
        copy_bytes(typed, tail, typed_length);
        typed[typed_length] = 0;
        rest = tail + typed_length;
        if (*rest == ' ') rest++;
    } else {
        size_t cut = 0;
        while (tail[cut] && tail[cut] != ' ') cut++;
        copy_bytes(name, tail, cut);
        name[cut] = 0;
        copy_bytes(typed, name, cut + 1);
        rest = tail[cut] ? tail + cut + 1 : tail + cut;
    }
    copy_bytes(text, rest, byte_length(rest) + 1);

    // The child's command line begins with the name as typed, quotes and all.
    if (fault == EK_NONE) start_program(name, typed, text, nullptr);
    else set_error_kind(fault);  // not the command the caller gave

    int status = on_nothing_started(name);
    if (typed != buffers) release(typed);
    return status;
}
