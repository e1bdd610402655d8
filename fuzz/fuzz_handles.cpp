// Fuzzes the adoption of the parent's handle inheritance block. Input: two
// bytes of cbReserved2 (little-endian), then the block's bytes (padded with
// zeros or cut to cbReserved2). The block sits at the very end of its own
// allocation, so any read past cbReserved2 is caught.
#include <cstring>

#include "fuzz_support.h"

namespace {
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Each handle value has a file type; 0 is unknown, so not adoptable.
uint32_t type_of(os_handle h) { return h % 5 == 4 ? OS_FILE_TYPE_UNKNOWN : h % 5 == 0 ? OS_FILE_TYPE_PIPE : 1 + h % 2; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    uint16_t cb = static_cast<uint16_t>(data[0] | data[1] << 8);
    fake_script s;
    s.has_parent_block = true;
    s.parent_block.assign(cb, 0);
    if (cb > 0 && size > 2) std::memcpy(s.parent_block.data(), data + 2, std::min<size_t>(cb, size - 2));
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
    unsigned char* child = build_inheritance_block(&child_size);
    FUZZ_CHECK(child != nullptr, "child block");
    int32_t n = static_cast<int32_t>(le32(child));
    FUZZ_CHECK(n >= 3 && n <= 2048 && child_size == 4 + 5 * n, "child N %d size %u", n, child_size);

    int32_t pn = cb >= 4 ? static_cast<int32_t>(le32(parent.data())) : 0;
    for (int32_t i = 0; i < n; i++) {
        unsigned char f = child[4 + i];
        uint32_t h = le32(child + 4 + n + 4 * i);
        // Whether the parent's slot i lay wholly inside cbReserved2 and was
        // adoptable by the rules.
        bool inside = pn > 0 && i < pn && 4 + static_cast<int64_t>(pn) + 4 * static_cast<int64_t>(i) + 4 <= cb;
        unsigned char pf = inside ? parent[4 + i] : 0;
        uint32_t ph = inside ? le32(parent.data() + 4 + pn + 4 * i) : 0xFFFFFFFFu;
        bool adoptable = inside && ph != 0xFFFFFFFFu && (pf & 0x01) &&
                         ((pf & 0x08) || type_of(ph) != OS_FILE_TYPE_UNKNOWN);
        if (i < 3) {
            // Adopted (text bit added), or filled from GetStdHandle; shown
            // empty only when the parent marked it no-inherit.
            if (adoptable && (pf & 0x10)) FUZZ_CHECK(f == 0 && h == 0xFFFFFFFFu, "standard slot %d", i);
            else if (adoptable) FUZZ_CHECK(h == ph && f == (pf | 0x80), "standard slot %d", i);
            else FUZZ_CHECK((f & 0x81) == 0x81, "standard slot %d flag %02X", i, f);
            continue;
        }
        if (!adoptable) {
            FUZZ_CHECK(f == 0 && h == 0xFFFFFFFFu, "slot %d passed though not adoptable (flag %02X)", i, f);
        } else if (pf & 0x10) {
            FUZZ_CHECK(f == 0 && h == 0xFFFFFFFFu, "no-inherit slot %d passed", i);
        } else {
            FUZZ_CHECK(f == pf && h == ph, "slot %d: flag %02X handle %08X, parent %02X %08X", i, f, h, pf, ph);
        }
    }
    release(child);
    return 0;
}
