// File-handle table: adopted from the parent's inheritance block and the
// standard handles at start-up, passed on to the child in the same format.
#include "launcher/handles.h"

#include "launcher/runtime.h"

handle_table g_handles;

namespace {

// Adds one block of 32 empty slots. -1 when it cannot be allocated.
int add_handle_block() {
    int b = g_handles.slot_count / HANDLE_BLOCK_SLOTS;
    handle_slot* block = static_cast<handle_slot*>(allocate(sizeof(handle_slot) * HANDLE_BLOCK_SLOTS));
    if (!block) return -1;
    for (int i = 0; i < HANDLE_BLOCK_SLOTS; i++) {
        block[i].handle = OS_INVALID_HANDLE;
        block[i].flags = 0;
        block[i].passed = OS_INVALID_HANDLE;
        block[i].copied = false;
    }
    g_handles.blocks[b] = block;
    g_handles.slot_count += HANDLE_BLOCK_SLOTS;
    return 0;
}

uint32_t read_le32(const unsigned char* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void write_le32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// A handle from a block's slot, 4 or 8 bytes: its low 32 bits,
// sign-extended (-1 stays all ones). Handles shared between the two widths
// are 32-bit values, so both builds read an 8-byte slot the same way.
os_handle read_handle(const unsigned char* p) {
    return static_cast<os_handle>(static_cast<intptr_t>(static_cast<int32_t>(read_le32(p))));
}

void write_handle(unsigned char* p, int width, os_handle h) {
    uint64_t v = static_cast<uint64_t>(static_cast<int64_t>(static_cast<intptr_t>(h)));
    write_le32(p, static_cast<uint32_t>(v));
    if (width == 8) write_le32(p + 4, static_cast<uint32_t>(v >> 32));
}

// How many of the block's first slots lie wholly inside its `size` bytes,
// flag byte and handle of `width` bytes both; the count alone would place
// them further than a short block reaches.
uint32_t whole_slots(uint32_t size, int32_t count, int width) {
    if (count <= 0 || size < 4 || count > 0xFFFF) return 0;
    uint32_t n = static_cast<uint32_t>(count);
    if (size < 4 + n) return 0;
    uint32_t fit = (size - 4 - n) / static_cast<uint32_t>(width);
    return fit < n ? fit : n;
}

void adopt_parent_block(const unsigned char* block, uint32_t size) {
    if (size < 4) return;
    int32_t count = static_cast<int32_t>(read_le32(block));
    // A 64-bit runtime's parent writes 8-byte handles: a block of exactly
    // 4 + 9N bytes. Any other size is read as 4-byte handles. (In 64 bits:
    // 9N overflows 32 for a count near 2^31.)
    int width = count >= 1 && size == 4 + 9 * static_cast<uint64_t>(count) ? 8 : 4;
    uint32_t taken = whole_slots(size, count, width);
    if (taken > HANDLE_MAX_SLOTS) taken = HANDLE_MAX_SLOTS;
    while (static_cast<uint32_t>(g_handles.slot_count) < taken)
        if (add_handle_block() != 0) {
            taken = g_handles.slot_count;
            break;
        }
    if (taken == 0) return;
    // Formed only now: for a count that adopts nothing the handles' offset
    // may lie far outside the block.
    const unsigned char* flags = block + 4;
    const unsigned char* handles = block + 4 + count;
    for (uint32_t i = 0; i < taken; i++) {
        os_handle h = read_handle(handles + width * i);
        unsigned char f = flags[i];
        if (h == OS_INVALID_HANDLE || !(f & FH_OPEN)) continue;
        if (!(f & FH_PIPE) && os_file_type(h) == OS_FILE_TYPE_UNKNOWN) continue;
        handle_slot* slot = handle_slot_at(static_cast<int>(i));
        slot->handle = h;
        slot->flags = f;
    }
}

}  // namespace

handle_slot* handle_slot_at(int i) {
    return &g_handles.blocks[i / HANDLE_BLOCK_SLOTS][i % HANDLE_BLOCK_SLOTS];
}

int init_handle_table() {
    g_handles.slot_count = 0;
    if (add_handle_block() != 0) return -1;

    os_startup_info info;
    os_get_startup_info(&info);
    if (info.reserved2_size != 0 && info.reserved2 != nullptr)
        adopt_parent_block(info.reserved2, info.reserved2_size);

    for (int i = 0; i < 3; i++) {
        handle_slot* slot = handle_slot_at(i);
        if (slot->handle != OS_INVALID_HANDLE) {
            slot->flags |= FH_TEXT;
            continue;
        }
        slot->flags = FH_OPEN | FH_TEXT;
        os_handle h = os_std_handle(i);
        uint32_t type = h == OS_INVALID_HANDLE ? OS_FILE_TYPE_UNKNOWN : os_file_type(h);
        if (type == OS_FILE_TYPE_UNKNOWN) {
            slot->flags |= FH_DEVICE;
            continue;
        }
        slot->handle = h;
        if ((type & 0xFF) == OS_FILE_TYPE_CHAR) slot->flags |= FH_DEVICE;
        else if ((type & 0xFF) == OS_FILE_TYPE_PIPE) slot->flags |= FH_PIPE;
    }
    return 0;
}

namespace {

// Windows before 8 has console handles that are no kernel objects: small
// values, three more than a multiple of four, that KERNEL32 reads as the
// console's. No kernel handle has those low bits.
bool is_console_value(os_handle h) { return (h & 3) == 3; }

// Whether slot `i` holds a console's handle. The launcher has no console,
// and Windows 8 and later refuse GetConsoleMode there: a console handle
// then goes on as it is, which in a child with a console of its own acts
// on that console (the handles a console makes at its start-up do so).
bool holds_console(int i, const handle_slot* slot) {
    if (i > 2 || !(slot->flags & FH_DEVICE)) return false;
    return is_console_value(slot->handle) || os_is_console(slot->handle);
}

// The values of a new console's three handles in its process, before
// Windows 8.
const os_handle k_new_console_values[3] = {3, 7, 11};

// A console handle that is a kernel handle was seen: console handles are
// objects here, whatever the version says (Wine's 32-bit prefixes report
// Windows 7 and have such handles).
bool g_console_object_seen;

}  // namespace

void ready_child_handles() {
    g_console_object_seen = false;
    for (int i = 0; i < g_handles.slot_count; i++) {
        handle_slot* slot = handle_slot_at(i);
        slot->passed = OS_INVALID_HANDLE;
        slot->copied = false;
        if (slot->handle == OS_INVALID_HANDLE || slot->handle == 0 || (slot->flags & FH_NOINHERIT)) continue;
        if (holds_console(i, slot)) {
            g_console_object_seen = g_console_object_seen || !is_console_value(slot->handle);
            continue;
        }
        // A handle that is not inheritable would reach the child as a
        // number that names nothing there, or something else.
        int inheritable = os_handle_inheritable(slot->handle);
        if (inheritable == 1) {
            slot->passed = slot->handle;
        } else if (inheritable == 0) {
            os_handle copy = os_inheritable_copy(slot->handle);
            if (copy != 0) {
                slot->passed = copy;
                slot->copied = true;
            }
        }
    }
}

void close_child_handle_copies() {
    for (int i = 0; i < g_handles.slot_count; i++) {
        handle_slot* slot = handle_slot_at(i);
        if (slot->copied) os_close_handle(slot->passed);
        slot->copied = false;
        slot->passed = OS_INVALID_HANDLE;
    }
}

unsigned char* build_inheritance_block(int width, uint16_t* size) {
    int n = g_handles.slot_count;
    while (n > 0 && handle_slot_at(n - 1)->flags == 0) n--;
    uint16_t bytes = static_cast<uint16_t>(4 + (1 + width) * n);
    unsigned char* block = static_cast<unsigned char*>(allocate_zeroed(bytes));
    if (!block) return nullptr;
    write_le32(block, static_cast<uint32_t>(n));
    for (int i = 0; i < n; i++) {
        const handle_slot* slot = handle_slot_at(i);
        bool pass = !(slot->flags & FH_NOINHERIT);
        block[4 + i] = pass ? slot->flags : 0;
        // A slot handed on as none keeps its flags: the child's runtime then
        // takes that standard handle from the system.
        write_handle(block + 4 + n + width * i, width, pass ? slot->passed : OS_INVALID_HANDLE);
    }
    *size = bytes;
    return block;
}

void give_standard_handles(os_startup_info* startup) {
    bool any = false;
    for (int i = 0; i < 3; i++) any = any || handle_slot_at(i)->passed != OS_INVALID_HANDLE;
    if (!any) return;
    bool all = true;
    for (int i = 0; i < 3; i++) all = all && handle_slot_at(i)->passed != OS_INVALID_HANDLE;
    bool empty_is_own_console = all || g_console_object_seen || os_console_handles_are_objects();
    os_handle std[3];
    for (int i = 0; i < 3; i++) {
        os_handle h = handle_slot_at(i)->passed;
        std[i] = h != OS_INVALID_HANDLE ? h : empty_is_own_console ? 0 : k_new_console_values[i];
    }
    startup->flags |= OS_STARTF_USESTDHANDLES;
    startup->std_input = std[0];
    startup->std_output = std[1];
    startup->std_error = std[2];
}
