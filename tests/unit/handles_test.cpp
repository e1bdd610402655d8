// The file-handle table at start-up, and the block the child receives.
#include "support.h"

namespace {

// The child's block as the table stands after init_handle_table, with
// handles of `width` bytes.
std::vector<unsigned char> child_block(int width = 4) {
    ready_child_handles();
    uint16_t size = 0;
    unsigned char* b = build_inheritance_block(width, &size);
    EXPECT_NE(b, nullptr);
    std::vector<unsigned char> v(b, b + size);
    release(b);
    return v;
}

// The three console handles get no entry in handles_script, yet the rows expect 0xC1 for them, as
// for NUL_DEV, which is scripted as a character device.
const os_handle CON_IN = 0x10, CON_OUT = 0x14, CON_ERR = 0x18;
// DEAD gets no type in handles_script either, and the rows expect a slot holding it not to be
// adopted.
const os_handle PIPE = 0x20, DISK = 0x24, DISK2 = 0x28, NUL_DEV = 0x2C, DEAD = 0x30;

fake_script handles_script() {
    fake_script s;
    s.file_types[PIPE] = OS_FILE_TYPE_PIPE;
    s.file_types[DISK] = OS_FILE_TYPE_DISK;
    s.file_types[DISK2] = OS_FILE_TYPE_DISK;
    s.file_types[NUL_DEV] = OS_FILE_TYPE_CHAR;
    s.file_types[0x40] = 0x8001;  // a remote disk: other bits ignored
    return s;
}

// A block's "no handle": -1 in 32 bits (all ones in 64 when sign-extended).
const uint32_t NONE = 0xFFFFFFFFu;

// One start-up without a parent block: `std` is what GetStdHandle gives for slots 0 to 2, and
// `flags` and `handles` are the three slots the child's block must then hold.
struct std_row {
    const char* what;
    os_handle std[3];
    std::vector<unsigned char> flags;
    std::vector<uint32_t> handles;
};

// A disk gives 0x81, a pipe adds 0x08 (0x89), and a console or NUL device gives 0xC1. A standard
// slot without a usable handle still counts as open and as a device, 0xC1, but with -1 as its
// handle, so the child's block has three slots in each row. The remote disk's type 0x8001 gives
// the same 0x81 as a plain disk.
const std_row k_std_rows[] = {
    {"console",             {CON_IN, CON_OUT, CON_ERR}, {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
    {"pipe, disk, console", {PIPE, DISK, CON_ERR},      {0x89, 0x81, 0xC1}, {PIPE, DISK, CON_ERR}},
    {"NUL device",          {NUL_DEV, NUL_DEV, NUL_DEV}, {0xC1, 0xC1, 0xC1}, {NUL_DEV, NUL_DEV, NUL_DEV}},
    // GetStdHandle's INVALID_HANDLE_VALUE (all ones in either width), a
    // handle of unknown type, a null handle
    {"none usable",         {OS_INVALID_HANDLE, DEAD, 0}, {0xC1, 0xC1, 0xC1}, {NONE, NONE, NONE}},
    {"remote disk",         {0x40, OS_INVALID_HANDLE, OS_INVALID_HANDLE}, {0x81, 0xC1, 0xC1}, {0x40, NONE, NONE}},
};

TEST(HandleTable, StandardSlotsWithoutParentBlock) {
    for (const std_row& row : k_std_rows) {
        fake_script s = handles_script();
        // The script has to be filled in before reset_runtime takes it; later changes in these
        // tests go through g_fake.script.
        for (int i = 0; i < 3; i++) s.std_handles[i] = row.std[i];
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        // The table has 32 slots although the child's block lists 3: the block ends at the last
        // slot in use, not at the table's end.
        EXPECT_EQ(g_handles.slot_count, 32) << row.what;
        // Both sides are compared as hex text, so a failure prints the bytes.
        EXPECT_EQ(bytes_to_hex(child_block()), bytes_to_hex(make_block(3, row.flags, row.handles)))
            << row.what;
        // INVALID_HANDLE_VALUE is no handle: its type is never asked.
        for (const std::string& call : g_fake.calls)
            EXPECT_NE(call, "GetFileType(" + hex_value(OS_INVALID_HANDLE) + ")") << row.what;
    }
}

// The same table in both layouts: 4 + 5N bytes for a 32-bit child's
// runtime, 4 + 9N with sign-extended handles for a 64-bit one's.
TEST(HandleTable, ChildBlockInEitherWidth) {
    for (int width : {4, 8}) {
        for (const std_row& row : k_std_rows) {
            fake_script s = handles_script();
            for (int i = 0; i < 3; i++) s.std_handles[i] = row.std[i];
            reset_runtime(s);
            ASSERT_EQ(init_handle_table(), 0);
            std::vector<unsigned char> got = child_block(width);
            // Three slots: 4 + 5 * 3 = 19 bytes with 4-byte handles, 4 + 9 * 3 = 31 with 8-byte
            // ones.
            EXPECT_EQ(got.size(), width == 4 ? 19u : 31u) << row.what << ", width " << width;
            EXPECT_EQ(bytes_to_hex(got), bytes_to_hex(make_block(3, row.flags, row.handles, width)))
                << row.what << ", width " << width;
        }
    }
}

// One block handed down by a parent and what must come of it. The expectation is the block this
// process would pass to its own child, so adoption and rebuilding are checked together; the length
// of `flags` gives the number of slots expected there.
struct parent_row {
    const char* what;
    std::vector<unsigned char> block;
    // A value below the block's own size tells the runtime of fewer bytes while the vector keeps
    // them all, which is how the short-block rows are made.
    int reserved2_size;  // -1: the block's size
    int expect_slots;    // table size afterwards
    std::vector<unsigned char> flags;  // the child's block
    std::vector<uint32_t> handles;
};

// The 4-byte layout. The count is passed apart from the flags and handles, so a row can announce a
// number that its bytes do not bear out, such as -1 or 1,000,000.
std::vector<unsigned char> block_of(int32_t n, std::vector<unsigned char> flags, std::vector<uint32_t> handles) {
    return make_block(n, flags, handles);
}

// An 8-byte-layout block whose slot `slot` has `high` as its handle's upper
// 32 bits.
std::vector<unsigned char> with_high_half(std::vector<unsigned char> block, int slot, uint32_t high) {
    // The slot count is the block's first four bytes, lowest byte first; the place of the handles
    // depends on it.
    int32_t n = static_cast<int32_t>(block[0] | block[1] << 8 | block[2] << 16 | block[3] << 24);
    // Handles start after the count and the n flag bytes, and the upper half is the second four
    // bytes of a slot's eight. For n = 4 and slot 3 that is 4 + 4 + 24 + 4 = 36, so bytes 36 to
    // 39, the last of the 40.
    for (int i = 0; i < 4; i++) block[4 + n + 8 * slot + 4 + i] = static_cast<unsigned char>(high >> (8 * i));
    return block;
}

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const std::vector<parent_row>& parent_rows() {
    // Two rows traced. "Cut short" gives 4 + 4 + 15 = 23 bytes where four slots need 24, so slot 3
    // is dropped. "One byte short" gives 39 bytes, not the 40 of the 8-byte layout, so the handles
    // are read four bytes apart: slot 2 gets the low half of the second handle, CON_OUT, and slot
    // 3 gets its high half, 0, and is not adopted. A no-inherit slot in the middle is written as
    // 0x00 with handle -1 instead of being left out, because a slot's position is its number.
    static const std::vector<parent_row> rows = {
        // adoption rules
        {"N=5 with a no-inherit slot",
         block_of(5, {0xC1, 0xC1, 0xC1, 0x11, 0x01}, {CON_IN, CON_OUT, CON_ERR, DISK, DISK2}), -1, 32,
         {0xC1, 0xC1, 0xC1, 0x00, 0x01}, {CON_IN, CON_OUT, CON_ERR, NONE, DISK2}},
        {"pipe bit skips GetFileType; closed pipe not adopted",
         block_of(5, {0xC1, 0xC1, 0xC1, 0x09, 0x08}, {CON_IN, CON_OUT, CON_ERR, 0x99, PIPE}), -1, 32,
         {0xC1, 0xC1, 0xC1, 0x09}, {CON_IN, CON_OUT, CON_ERR, 0x99}},
        {"open slot 0 with handle -1 falls back to GetStdHandle",
         block_of(3, {0x01, 0x09, 0x01}, {NONE, PIPE, DISK}), -1, 32,
         {0xC1, 0x89, 0x81}, {CON_IN, PIPE, DISK}},
        {"unknown file type not adopted",
         block_of(4, {0x41, 0x41, 0x41, 0x01}, {CON_IN, CON_OUT, CON_ERR, DEAD}), -1, 32,
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        {"other flag bits carried",
         block_of(4, {0xC1, 0xC1, 0xC1, 0x25}, {CON_IN, CON_OUT, CON_ERR, DISK}), -1, 32,
         {0xC1, 0xC1, 0xC1, 0x25}, {CON_IN, CON_OUT, CON_ERR, DISK}},
        {"handle -1 with the pipe bit not adopted",
         block_of(4, {0xC1, 0xC1, 0xC1, 0x09}, {CON_IN, CON_OUT, CON_ERR, NONE}), -1, 32,
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        {"count 0", block_of(0, {}, {}), -1, 32, {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        {"negative count", block_of(-1, {0x01}, {DISK}), -1, 32, {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        // short blocks: no byte past cbReserved2, only whole slots
        {"cbReserved2 below 4", block_of(1, {0x01}, {DISK}), 3, 32, {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        {"handle of slot 3 cut short",
         block_of(4, {0xC1, 0xC1, 0xC1, 0x01}, {CON_IN, CON_OUT, CON_ERR, DISK}), 4 + 4 + 15, 32,
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        {"announces 1,000,000 slots in 100 bytes",
         block_of(1000000, std::vector<unsigned char>(96, 0x01), {}), 100, 32,
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        // a 64-bit runtime's parent: 8-byte handles in exactly 4 + 9N bytes
        {"8-byte layout, N=5 with a no-inherit slot",
         make_block(5, {0xC1, 0xC1, 0xC1, 0x11, 0x01}, {CON_IN, CON_OUT, CON_ERR, DISK, DISK2}, 8), -1, 32,
         {0xC1, 0xC1, 0xC1, 0x00, 0x01}, {CON_IN, CON_OUT, CON_ERR, NONE, DISK2}},
        {"8-byte layout, all-ones handle not adopted",
         make_block(4, {0x01, 0x09, 0x01, 0x01}, {NONE, PIPE, DISK, NONE}, 8), -1, 32,
         {0xC1, 0x89, 0x81}, {CON_IN, PIPE, DISK}},
        {"8-byte layout one byte short: read as 4-byte handles, whole slots",
         make_block(4, {0xC1, 0xC1, 0xC1, 0x01}, {CON_IN, CON_OUT, CON_ERR, DISK}, 8), 4 + 9 * 4 - 1, 32,
         // slot 1 reads the high half of slot 0's handle (0): unknown type
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_OUT}},
        // One rule in both widths: an 8-byte slot's low 32 bits, sign-extended
        {"8-byte slot 0x00000000FFFFFFFF is -1: not adopted, pipe bit or not",
         with_high_half(make_block(4, {0xC1, 0xC1, 0xC1, 0x09}, {CON_IN, CON_OUT, CON_ERR, NONE}, 8), 3, 0), -1, 32,
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
        {"8-byte slot with upper bits set: its low 32 bits are the handle",
         with_high_half(make_block(4, {0xC1, 0xC1, 0xC1, 0x01}, {CON_IN, CON_OUT, CON_ERR, DISK}, 8), 3, 0xFFFFFFFF), -1, 32,
         {0xC1, 0xC1, 0xC1, 0x01}, {CON_IN, CON_OUT, CON_ERR, DISK}},
        {"count 0x7FFFFFFF, no layout fits",
         block_of(0x7FFFFFFF, std::vector<unsigned char>(96, 0x01), {}), 100, 32,
         {0xC1, 0xC1, 0xC1}, {CON_IN, CON_OUT, CON_ERR}},
    };
    return rows;
}

TEST(HandleTable, AdoptsTheParentBlock) {
    for (const parent_row& row : parent_rows()) {
        fake_script s = handles_script();
        s.has_parent_block = true;
        s.parent_block = row.block;
        // -1 leaves the size to the block's own length; other values are passed on as they stand.
        s.parent_block_size = row.reserved2_size;
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        EXPECT_EQ(g_handles.slot_count, row.expect_slots) << row.what;
        // The expected count comes from the flags listed, not from the count in the parent's
        // block: the row announcing 1,000,000 slots expects 3.
        EXPECT_EQ(bytes_to_hex(child_block()), bytes_to_hex(make_block(static_cast<int32_t>(row.flags.size()), row.flags, row.handles)))
            << row.what;
    }
}

TEST(HandleTable, PipeBitAdoptsWithoutAskingTheType) {
    fake_script s = handles_script();
    s.has_parent_block = true;
    // 0x77 has no type in handles_script, so slot 3 can be adopted only on the strength of its
    // flags, 0x09: open and pipe. The call record then shows that the type was not asked for.
    s.parent_block = block_of(4, {0x00, 0x00, 0x00, 0x09}, {NONE, NONE, NONE, 0x77});
    reset_runtime(s);
    ASSERT_EQ(init_handle_table(), 0);
    for (const std::string& c : g_fake.calls) EXPECT_NE(c, "GetFileType(0x77)");
    EXPECT_EQ(handle_slot_at(3)->handle, 0x77u);
}

// A block of `n` slots where only the listed slots hold a disk handle.
std::vector<unsigned char> sparse_block(int32_t n, const std::vector<int>& used) {
    // Slots not listed stay closed, flag 0 and handle -1. Each index in `used` has to be below
    // `n`, since it is not checked here.
    std::vector<unsigned char> flags(static_cast<size_t>(n), 0);
    std::vector<uint32_t> handles(static_cast<size_t>(n), NONE);
    for (int i : used) {
        flags[static_cast<size_t>(i)] = 0x01;
        handles[static_cast<size_t>(i)] = DISK;
    }
    return make_block(n, flags, handles);
}

TEST(HandleTable, GrowsByBlocksAndCapsAt2048) {
    // `slots` is the table size afterwards, `child_n` the count in the child's block. 40 slots
    // need two blocks of 32, hence 64. With none of the 40 open the child gets only the three
    // standard slots; with slot 39 open it gets 40. Of 3000 slots the table keeps 2048, so slots
    // 2048 and 2999 are lost and 2047 is the last one passed on.
    struct {
        int32_t n;
        std::vector<int> used;
        int slots;
        int child_n;
    } rows[] = {
        {40, {}, 64, 3},
        {40, {39}, 64, 40},
        {2048, {3, 1000, 2047}, 2048, 2048},
        {3000, {2047, 2048, 2999}, 2048, 2048},
    };
    for (auto& row : rows) {
        fake_script s = handles_script();
        s.has_parent_block = true;
        s.parent_block = sparse_block(row.n, row.used);
        reset_runtime(s);
        ASSERT_EQ(init_handle_table(), 0);
        EXPECT_EQ(g_handles.slot_count, row.slots) << "N=" << row.n;
        std::vector<unsigned char> b = child_block();
        ASSERT_GE(b.size(), 4u);
        int32_t child_n = static_cast<int32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24);
        EXPECT_EQ(child_n, row.child_n) << "N=" << row.n;
        EXPECT_EQ(b.size(), 4u + 5u * static_cast<unsigned>(child_n)) << "N=" << row.n;
        // Listed slots past the cap are not in the child's block, so they are skipped instead of
        // being read beyond its end.
        for (int i : row.used)
            if (i < child_n) {
                EXPECT_EQ(b[4 + i], 0x01) << "N=" << row.n << " slot " << i;
                // For 40 slots, slot 39's handle starts at 4 + 40 + 4 * 39 = 200. Looking at its
                // lowest byte is enough, as DISK is 0x24.
                EXPECT_EQ(b[4 + child_n + 4 * i], DISK) << "N=" << row.n << " slot " << i;
            }
    }
}

TEST(HandleTable, GrowthFailureTakesFewerSlots) {
    fake_script s = handles_script();
    s.has_parent_block = true;
    // 100 slots would need four blocks of 32. With the third refused, the table stays at 64: slots
    // 10 and 40 are adopted, slot 99 is dropped, and start-up still counts as successful.
    s.parent_block = sparse_block(100, {10, 40, 99});
    reset_runtime(s);
    g_fake.script.fail_allocation = 3;  // first block, second, then the third fails
    ASSERT_EQ(init_handle_table(), 0);
    EXPECT_EQ(g_handles.slot_count, 64);
    EXPECT_EQ(handle_slot_at(40)->handle, DISK);
    EXPECT_EQ(handle_slot_at(10)->handle, DISK);
}

TEST(HandleTable, FirstBlockFailureIsReported) {
    reset_runtime();
    // Without the first block there is no room even for the standard slots, so here, unlike in a
    // failed growth, start-up reports -1.
    g_fake.script.fail_allocation = 1;
    EXPECT_EQ(init_handle_table(), -1);
}

TEST(HandleTable, ChildBlockAllocationFailure) {
    reset_runtime();
    ASSERT_EQ(init_handle_table(), 0);
    // init_handle_table has already allocated, so the counter goes back to zero; the failing
    // allocation 1 is then the child's block itself.
    g_fake.allocations = 0;
    g_fake.script.fail_allocation = 1;
    uint16_t size = 0;
    EXPECT_EQ(build_inheritance_block(4, &size), nullptr);
}

}  // namespace
