// The launcher's table of runtime file handles, and the handle inheritance
// block through which a parent passes such a table to its child. Each C
// runtime reads that block with its own pointer width: 4-byte handles in a
// 32-bit program, 8-byte ones in a 64-bit program.
#pragma once
#include <stdint.h>

#include "platform/platform.h"

// Flag byte bits.
const unsigned char FH_OPEN = 0x01;
const unsigned char FH_PIPE = 0x08;
const unsigned char FH_NOINHERIT = 0x10;
const unsigned char FH_DEVICE = 0x40;
const unsigned char FH_TEXT = 0x80;

const int HANDLE_BLOCK_SLOTS = 32;
const int HANDLE_MAX_BLOCKS = 64;
const int HANDLE_MAX_SLOTS = HANDLE_BLOCK_SLOTS * HANDLE_MAX_BLOCKS;  // 2,048

struct handle_slot {
    os_handle handle;     // OS_INVALID_HANDLE when the slot holds none
    unsigned char flags;  // 0 when nothing filled the slot
    // What the child is handed for it (ready_child_handles): `handle`, an
    // inheritable copy of it, or OS_INVALID_HANDLE for none (in slots 0
    // to 2: the child's own console's).
    os_handle passed;
    bool copied;          // `passed` is a copy of the launcher's, to close
};

struct handle_table {
    handle_slot* blocks[HANDLE_MAX_BLOCKS];
    int slot_count;  // always a multiple of 32
};
extern handle_table g_handles;

// Builds the table from the parent's inheritance block (if any) and the three
// standard handles. 0 on success; -1 when the first 32 slots cannot be had.
int init_handle_table();
// The slot numbered `i`, which must be below g_handles.slot_count.
handle_slot* handle_slot_at(int i);
// Decides, slot by slot, what the child is handed: a handle it inherits
// (the slot's own when inheritable, else an inheritable copy), or none.
// In slots 0 to 2 a console's handle goes as none too: a console child has
// a console of its own, and its runtime then takes that console's handles.
// A slot whose handle cannot be asked or copied goes as none.
void ready_child_handles();
// Closes the copies ready_child_handles made, once the child exists (or
// could not be created).
void close_child_handle_copies();
// A new heap block listing the table for a child, as ready_child_handles
// left it: N, N flag bytes, N
// handles of `width` bytes (4 or 8, as the child's runtime reads them), N
// the highest used slot plus one. Its size, 4 + (1 + width) * N, goes to
// *size. Null when it cannot be allocated.
unsigned char* build_inheritance_block(int width, uint16_t* size);
// Fills the start-up information's standard handles from slots 0, 1 and
// 2 as ready_child_handles left them, for a child that takes them from the
// system (GetStdHandle) rather than from the block. When no slot is handed
// on, nothing is set and the child gets what the system gives it (a
// console child its own console's). Otherwise each handed slot goes as
// passed, and each other one as the child's own console's: none from
// Windows 8 on, where the system fills an empty field so; before, where
// the fields are taken exactly as given, the value that console's handle
// has in the child (3, 7 or 11).
void give_standard_handles(os_startup_info* startup);
