// Handle inheritance blocks as the tests write and read them, for the unit
// tests, the fuzzers and the end-to-end rig alike: the count, the flag
// bytes, then one handle per slot, 4 bytes wide as a 32-bit C runtime has
// them or 8 as a 64-bit one has them (the 32-bit value sign-extended).
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

inline void append_le32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; i++) out += static_cast<char>(v >> (8 * i));
}

// The block for `count` slots (usually flags.size()) of `width`-byte handles.
inline std::string inheritance_block(int32_t count, const std::string& flags, const std::vector<uint32_t>& handles,
                                     int width = 4) {
    std::string b;
    append_le32(b, static_cast<uint32_t>(count));
    b += flags;
    for (uint32_t h : handles) {
        append_le32(b, h);
        if (width == 8) append_le32(b, static_cast<int32_t>(h) < 0 ? 0xFFFFFFFFu : 0);
    }
    return b;
}

// The handle a slot of either width holds for a reader of either width:
// its low 32 bits, sign-extended to 64.
inline uint64_t block_handle(const unsigned char* slot) {
    uint32_t low = slot[0] | slot[1] << 8 | slot[2] << 16 | static_cast<uint32_t>(slot[3]) << 24;
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(low)));
}
