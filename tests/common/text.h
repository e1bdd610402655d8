// Text helpers that the unit tests and the end-to-end rig share.
#pragma once
#include <stddef.h>

#include <string>

// `s` written `n` times over.
inline std::string repeat(const std::string& s, size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (size_t i = 0; i < n; i++) out += s;
    return out;
}
