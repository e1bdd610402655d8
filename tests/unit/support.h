// Shared helpers for the unit tests: a fresh launcher over a fresh fake.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "../common/inheritance_block.h"
#include "../common/text.h"
#include "launcher/environment.h"
#include "launcher/handles.h"
#include "launcher/runtime.h"
#include "launcher/startup.h"
#include "mbcs/mbcs.h"
#include "platform/fake.h"

// Win32 error numbers as winerror.h names them, and the code pages, for
// tables that read on their own (the fake gives the numbers).
enum : os_error {
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_ACCESS_DENIED = 5,
    ERROR_BAD_NETPATH = 53,
    ERROR_INVALID_NAME = 123,
    ERROR_BAD_EXE_FORMAT = 193,
};
enum : uint32_t { CP_WINDOWS_1252 = 1252, CP_SHIFT_JIS = 932, CP_UTF8 = 65001 };

// Puts the fake and every piece of launcher state back to a new process's.
inline void reset_process(const fake_script& script = fake_script()) {
    fake_reset(script);
    g_multibyte = multibyte_state();
    g_handles = handle_table();
    g_environment = environment_state();
}

// A new process whose runtime (per-thread data, locks) is ready, for tests
// of single operations.
inline void reset_runtime(const fake_script& script = fake_script()) {
    reset_process(script);
    if (init_thread_data() != 0 || os_locks_create() != 0) ADD_FAILURE() << "runtime set-up failed";
    g_fake.allocations = 0;
}

// Runs the whole process, start-up to end; the exit status (or -2 if the
// code returned, which it must never do).
inline int64_t run_process() {
    try {
        launch_process();
    } catch (const fake_exit& e) {
        return static_cast<int32_t>(e.status);
    }
    return -2;
}

// Runs `f` until the fake's ExitProcess; its status, or -2 when f returned.
template <class F>
int64_t run_until_exit(F f) {
    try {
        f();
    } catch (const fake_exit& e) {
        return static_cast<int32_t>(e.status);
    }
    return -2;
}

inline std::string bytes_to_hex(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        if (c >= 0x21 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "%02X", c);
            out += '<';
            out += buf;
            out += '>';
        }
    }
    return out;
}

inline std::string bytes_to_hex(const std::vector<unsigned char>& v) {
    return bytes_to_hex(std::string(v.begin(), v.end()));
}

// A value as the fake's call log writes it: "0x1F".
inline std::string hex_value(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}

// An inheritance block: count, flag bytes, handles of `width` bytes (8:
// the 32-bit values sign-extended, as a 64-bit runtime writes them).
inline std::vector<unsigned char> make_block(int32_t count, const std::vector<unsigned char>& flags,
                                             const std::vector<uint32_t>& handles, int width = 4) {
    std::string b = inheritance_block(count, std::string(flags.begin(), flags.end()), handles, width);
    return std::vector<unsigned char>(b.begin(), b.end());
}

// An environment block from NAME=value strings.
inline std::string env_block(const std::vector<std::string>& entries) {
    std::string b;
    for (const std::string& e : entries) b += e + '\0';
    return b + '\0';
}

// UTF-16 units from UTF-8 text, for the lines and blocks the system holds
// in UTF-16; "\\uD800" style lone surrogates are written as `lone`.
inline std::vector<uint16_t> utf16(const std::string& utf8) {
    std::vector<uint16_t> units;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        int extra = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
        uint32_t u = extra == 0 ? c : c & (0x3F >> extra);
        for (int k = 1; k <= extra && i + k < utf8.size(); k++) u = u << 6 | (utf8[i + k] & 0x3F);
        if (u >= 0x10000) {
            units.push_back(static_cast<uint16_t>(0xD800 + ((u - 0x10000) >> 10)));
            units.push_back(static_cast<uint16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
        } else {
            units.push_back(static_cast<uint16_t>(u));
        }
        i += static_cast<size_t>(extra) + 1;
    }
    return units;
}

// An environment block in UTF-16 from NAME=value strings in UTF-8.
inline std::vector<uint16_t> env_block_w(const std::vector<std::string>& entries) {
    std::vector<uint16_t> b;
    for (const std::string& e : entries) {
        std::vector<uint16_t> u = utf16(e);
        b.insert(b.end(), u.begin(), u.end());
        b.push_back(0);
    }
    b.push_back(0);
    return b;
}
