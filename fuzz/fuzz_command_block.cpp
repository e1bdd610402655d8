// Fuzzes the command block and its join over argument lists around the
// 32,766-byte limit. Input: the entry count (0..5), then for each entry a
// 16-bit length and a fill byte (never NUL).
#include <cstring>

#include "fuzz_support.h"
#include "launcher/child.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t count = data[0] % 6;
    std::vector<std::string> entries;
    size_t pos = 1;
    for (size_t i = 0; i < count && pos + 3 <= size; i++, pos += 3) {
        size_t len = (data[pos] | data[pos + 1] << 8) % 33000;
        char fill = static_cast<char>(data[pos + 2] ? data[pos + 2] : 'x');
        entries.push_back(std::string(len, fill));
    }
    std::vector<const char*> args;
    for (const std::string& e : entries) args.push_back(e.c_str());
    args.push_back(nullptr);

    fuzz_reset(fake_script());
    if (init_thread_data() != 0 || os_locks_create() != 0) std::abort();
    size_t s = 2;
    for (const std::string& e : entries) s += e.size() + 1;
    char* block = build_command_block(args.data());
    if (s >= 32767) {
        FUZZ_CHECK(!block && error_kind() == EK_E2BIG, "S %zu accepted", s);
        FUZZ_CHECK(g_fake.allocations == 1, "allocated before refusing");  // only the thread data
        return 0;
    }
    FUZZ_CHECK(block != nullptr, "S %zu refused", s);
    FUZZ_CHECK(g_fake.live_blocks[block] == s, "block of %zu bytes for S %zu", g_fake.live_blocks[block], s);
    // Layout: e0 NUL e1 ' ' e2 ' ' ... NUL NUL (NUL NUL for no entries).
    std::string want;
    if (entries.empty()) {
        want = std::string(2, '\0');
    } else {
        want = entries[0] + '\0';
        for (size_t i = 1; i < entries.size(); i++) want += entries[i] + (i + 1 < entries.size() ? " " : "");
        if (entries.size() > 1) want += '\0';
        want += '\0';
    }
    FUZZ_CHECK(want.size() <= s && std::memcmp(block, want.data(), want.size()) == 0, "layout");
    // The join, as create_child makes it: the first NUL becomes a space
    // unless the block ends there.
    std::string joined, rest;
    for (size_t i = 1; i < entries.size(); i++) rest += (i > 1 ? " " : "") + entries[i];
    if (!entries.empty() && !entries[0].empty()) joined = rest.empty() ? entries[0] : entries[0] + " " + rest;
    g_fake.script.create_succeeds = false;
    if (init_handle_table() != 0) std::abort();
    create_child("x.exe", "x.exe", block);
    FUZZ_CHECK(g_fake.processes.size() == 1 && g_fake.processes[0].command_line == joined, "join");
    release(block);
    return 0;
}
