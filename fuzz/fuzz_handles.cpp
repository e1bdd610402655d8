// Fuzzes the adoption of the parent's handle inheritance block, in either
// layout (4-byte handles, or 8-byte ones in exactly 4 + 9N bytes), and the
// child's block in either width. Input: two bytes of cbReserved2
// (little-endian), one byte whose low bit picks the child's width, then the
// block's bytes (padded with zeros or cut to cbReserved2). The block sits at
// the very end of its own allocation, so any read past cbReserved2 is caught.
#include <cstring>

#include "../tests/common/inheritance_block.h"
#include "fuzz_support.h"

namespace {
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }
// What a block of `width` bytes holds for the handle h.
uint64_t as_written(uint64_t h, int width) { return width == 8 ? h : static_cast<uint32_t>(h); }
uint64_t raw(const unsigned char* p, int width) { return width == 8 ? le64(p) : le32(p); }
// Each handle value has a file type; 0 is unknown, so not adoptable.
uint32_t type_of(os_handle h) { return h % 5 == 4 ? OS_FILE_TYPE_UNKNOWN : h % 5 == 0 ? OS_FILE_TYPE_PIPE : 1 + h % 2; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    uint16_t cb = static_cast<uint16_t>(data[0] | data[1] << 8);
    const int cw = (data[2] & 1) ? 8 : 4;
    fake_script s;
    s.has_parent_block = true;
    s.parent_block.assign(cb, 0);
    if (cb > 0 && size > 3) std::memcpy(s.parent_block.data(), data + 3, std::min<size_t>(cb, size - 3));
    s.file_types.clear();
    s.file_type_oracle = type_of;
    // The fake's vector is exactly cbReserved2 bytes: ASan sees any over-read.
    fuzz_reset(s);
    const std::vector<unsigned char>& parent = g_fake.script.parent_block;
    if (init_thread_data() != 0 || os_locks_create() != 0) std::abort();
    FUZZ_CHECK(init_handle_table() == 0, "table");
    FUZZ_CHECK(g_handles.slot_count % 32 == 0 && g_handles.slot_count >= 32 && g_handles.slot_count <= 2048,
               "slot count %d", g_handles.slot_count);

    uint16_t child_size = 0;
    ready_child_handles();
    unsigned char* child = build_inheritance_block(cw, &child_size);
    FUZZ_CHECK(child != nullptr, "child block");
    int32_t n = static_cast<int32_t>(le32(child));
    FUZZ_CHECK(n >= 3 && n <= 2048 && child_size == 4 + (1 + cw) * n, "child N %d size %u width %d", n, child_size, cw);

    int32_t pn = cb >= 4 ? static_cast<int32_t>(le32(parent.data())) : 0;
    const int pw = pn >= 1 && cb == 4 + 9 * static_cast<uint64_t>(pn) ? 8 : 4;
    const uint64_t none = as_written(~0ull, cw);
    for (int32_t i = 0; i < n; i++) {
        unsigned char f = child[4 + i];
        uint64_t h = raw(child + 4 + n + cw * i, cw);
        // Whether the parent's slot i lay wholly inside cbReserved2 and was
        // adoptable by the rules.
        bool inside = pn > 0 && i < pn && 4 + static_cast<int64_t>(pn) + pw * static_cast<int64_t>(i) + pw <= cb;
        unsigned char pf = inside ? parent[4 + i] : 0;
        uint64_t ph = inside ? block_handle(parent.data() + 4 + pn + pw * i) : ~0ull;
        bool adoptable = inside && ph != ~0ull && (pf & 0x01) &&
                         ((pf & 0x08) || type_of(static_cast<os_handle>(ph)) != OS_FILE_TYPE_UNKNOWN);
        // A null handle is none; so is an old-style console value (three
        // more than a multiple of four) in a standard slot, which the
        // child's runtime then takes from the system.
        bool dropped = ph == 0 || (i < 3 && (pf & 0x40) && (ph & 3) == 3);
        uint64_t passed = dropped ? none : as_written(ph, cw);
        if (i < 3) {
            // Adopted (text bit added), or filled from GetStdHandle; shown
            // empty only when the parent marked it no-inherit.
            if (adoptable && (pf & 0x10)) FUZZ_CHECK(f == 0 && h == none, "standard slot %d", i);
            else if (adoptable) FUZZ_CHECK(h == passed && f == (pf | 0x80), "standard slot %d", i);
            else FUZZ_CHECK((f & 0x81) == 0x81, "standard slot %d flag %02X", i, f);
            continue;
        }
        if (!adoptable) {
            FUZZ_CHECK(f == 0 && h == none, "slot %d passed though not adoptable (flag %02X)", i, f);
        } else if (pf & 0x10) {
            FUZZ_CHECK(f == 0 && h == none, "no-inherit slot %d passed", i);
        } else {
            FUZZ_CHECK(f == pf && h == passed, "slot %d: flag %02X handle %llX, parent %02X %llX (layout %d)",
                       i, f, static_cast<unsigned long long>(h), pf, static_cast<unsigned long long>(ph), pw);
        }
    }
    release(child);
    return 0;
}
