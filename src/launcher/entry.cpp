// The command tail, its cut at the first space, and the launcher's entry.
#include "launcher/entry.h"

#include "launcher/lookup.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"

namespace {

const size_t k_tail_buffer = 256;

bool is_blank(unsigned char b) { return b != 0 && b <= 0x20; }

}  // namespace

const char* take_command_tail(const char* command_line) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(command_line);
    if (*p == '"') {
        p++;
        // Only a quote at a character start closes the name: in a DBCS code
        // page 0x22 can be a trail byte.
        while (*p) {
            if (*p == '"') {
                p++;
                break;
            }
            p += (is_lead_byte(*p) && p[1] != 0) ? 2 : 1;
        }
    } else {
        while (*p > 0x20) p++;
    }
    while (is_blank(*p)) p++;
    return reinterpret_cast<const char*>(p);
}

int launcher_main(const char* tail) {
    char tail_buffer[k_tail_buffer];
    char argument_buffer[k_tail_buffer];
    size_t length = byte_length(tail);
    char* name = tail_buffer;
    char* text = argument_buffer;
    if (length >= k_tail_buffer) {
        // A longer tail is launched whole, in buffers sized to it.
        name = static_cast<char*>(allocate(length + 1));
        text = static_cast<char*>(allocate(length + 1));
        if (!name || !text) {
            release(name);
            release(text);
            set_error_kind(EK_ENOMEM);
            return 0;
        }
    }
    copy_bytes(name, tail, length + 1);
    text[0] = 0;
    for (char* p = name; *p; p++)
        if (*p == ' ') {
            *p = 0;
            copy_bytes(text, p + 1, byte_length(p + 1) + 1);
            break;
        }

    start_program(name, name, text, nullptr);

    if (name != tail_buffer) {
        release(name);
        release(text);
    }
    return 0;
}
