// Fuzzes the whole road: start-up, command tail, split, lookup and child
// start, over a random command line, environment, code page and file
// system. Input: code page index, a flags byte, a 32-bit seed for the file
// system, then NUL-separated strings: the command line, then environment
// entries. An entry starting with 0x01 names a file that exists, 0x02 a
// directory, 0x03 and an error byte a name that fails with that code.
#include <cctype>
#include <cstring>

#include "fuzz_support.h"
#include "launcher/child.h"
#include "launcher/startup.h"

namespace {

const os_error k_errors[] = {2, 3, 5, 6, 53, 67, 123, 193, 206, 32, 87};

struct expected_split {
    std::string name, text;  // the name as typed (quotes included), the text
};

// The tail and its cut, computed apart from the launcher's own code.
expected_split reference_split(uint32_t cp, const std::string& line) {
    size_t i = 0;
    const unsigned char* c = reinterpret_cast<const unsigned char*>(line.c_str());
    if (c[0] == '"') {
        for (i = 1; c[i];) {
            if (c[i] == '"') {
                i++;
                break;
            }
            i += fuzz_is_lead(cp, c[i]) && c[i + 1] ? 2 : 1;
        }
    } else {
        while (c[i] > 0x20) i++;
    }
    while (c[i] && c[i] <= 0x20) i++;
    std::string tail = line.substr(i);
    const unsigned char* t = reinterpret_cast<const unsigned char*>(tail.c_str());
    if (t[0] == '"') {
        // A quoted name: to the next quote at a character start, one space
        // after it dropped.
        size_t j = 1;
        while (t[j] && t[j] != '"') j += fuzz_is_lead(cp, t[j]) && t[j + 1] ? 2 : 1;
        if (t[j]) j++;
        size_t rest = j < tail.size() && t[j] == ' ' ? j + 1 : j;
        return {tail.substr(0, j), tail.substr(rest)};
    }
    size_t sp = tail.find(' ');
    if (sp == std::string::npos) return {tail, ""};
    return {tail.substr(0, sp), tail.substr(sp + 1)};
}

}  // namespace

namespace {
// The system's reading of a batch file's name, written apart from the
// launcher's: the extension after the dots and spaces that end the name
// are dropped, in any case.
bool names_a_batch_file(const std::string& name) {
    size_t end = name.find_last_not_of(". ");
    if (end == std::string::npos || end < 3) return false;
    std::string ext = name.substr(end - 3, 4);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".bat" || ext == ".cmd";
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6) return 0;
    uint32_t cp = FUZZ_CODE_PAGES[data[0] % FUZZ_CODE_PAGE_COUNT];
    uint8_t flags = data[1];
    uint32_t seed = data[2] | data[3] << 8 | data[4] << 16 | static_cast<uint32_t>(data[5]) << 24;
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 6; i < size; i++) {
        if (data[i] == 0) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += static_cast<char>(data[i]);
        }
    }
    parts.push_back(cur);

    fake_script s = fuzz_code_page_script(cp);
    s.command_line = parts[0];
    s.create_succeeds = flags & 1;
    s.create_error = k_errors[(flags >> 1) % 11];
    s.need_current_directory = !(flags & 0x20);
    s.compare_a_unimplemented = flags & 0x40;
    std::string env;
    for (size_t i = 1; i < parts.size(); i++) {
        const std::string& p = parts[i];
        if (p.size() > 1 && p[0] == 1) s.files[p.substr(1)] = fake_file{0x20, 0};
        else if (p.size() > 1 && p[0] == 2) s.files[p.substr(1)] = fake_file{0x10, 0};
        else if (p.size() > 2 && p[0] == 3)
            s.files[p.substr(2)] = fake_file{OS_INVALID_FILE_ATTRIBUTES, k_errors[static_cast<unsigned char>(p[1]) % 11]};
        else if (!p.empty()) env += p + '\0';
    }
    s.environment = env + '\0';
    // Names not listed: one in 16 exists, the rest fail with a seeded code.
    s.file_oracle = [seed](const std::string& name) {
        uint32_t h = seed;
        for (unsigned char c : name) h = (h ^ c) * 16777619u;
        if (h % 16 == 0) return fake_file{0x20, 0};
        return fake_file{OS_INVALID_FILE_ATTRIBUTES, h % 16 < 13 ? 2u : k_errors[h % 11]};
    };
    fuzz_reset(s);

    int64_t status = -2;
    try {
        launch_process();
    } catch (const fake_exit& e) {
        status = e.status;
    }
    FUZZ_CHECK(status == 0, "exit status %lld", static_cast<long long>(status));

    expected_split want = reference_split(cp, parts[0]);
    std::string line = want.text.empty() ? want.name : want.name + " " + want.text;
    if (want.name.empty() || want.name == "\"" || want.name == "\"\"")
        FUZZ_CHECK(g_fake.processes.empty(), "empty name started something");
    // Failed creations (a folder of the name, on a share the walk passes)
    // may come before it; nothing is tried after a child is created.
    for (size_t i = 0; i + 1 < g_fake.processes.size(); i++)
        FUZZ_CHECK(!g_fake.processes[i].created, "tried '%s' after creating '%s'",
                   g_fake.processes[i + 1].application.c_str(), g_fake.processes[i].application.c_str());
    size_t creations = 0;
    for (const fake_process& p : g_fake.processes) {
        // The file started is the one probed last before its creation.
        std::string found;
        size_t seen = 0;
        for (const std::string& c : g_fake.calls) {
            if (c.rfind("GetFileAttributesA(", 0) == 0) found = c.substr(19, c.size() - 20);
            if (c.rfind("CreateProcessA(", 0) == 0 && seen++ == creations) break;
        }
        creations++;
        FUZZ_CHECK(!found.empty(), "started '%s' without probing it", p.application.c_str());
        FUZZ_CHECK(p.inherit_handles == 1 && p.creation_flags == 0, "creation arguments");
        // A folder named like a batch file goes to the system as it is
        // (which refuses it).
        auto listed = g_fake.script.files.find(found);
        bool folder = listed != g_fake.script.files.end() && listed->second.attributes != OS_INVALID_FILE_ATTRIBUTES &&
                      (listed->second.attributes & 0x10);
        if (names_a_batch_file(found) && !folder) {
            // Through cmd.exe, which runs the quoted path and the text.
            std::string command = "\"" + found + "\"" + (want.text.empty() ? "" : " " + want.text);
            FUZZ_CHECK(p.application == g_fake.script.system_directory + "\\cmd.exe", "batch file started as '%s'",
                       p.application.c_str());
            FUZZ_CHECK(p.command_line == "cmd /s /c \"" + command + "\"", "cmd.exe's line '%s' for '%s'",
                       p.command_line.c_str(), command.c_str());
            FUZZ_CHECK(p.through_cmd && p.cmd_command == command, "cmd.exe runs '%s', want '%s'", p.cmd_command.c_str(),
                       command.c_str());
        } else {
            FUZZ_CHECK(p.application == found, "started '%s', found '%s'", p.application.c_str(), found.c_str());
            FUZZ_CHECK(p.command_line == line, "child line '%s', want '%s'", p.command_line.c_str(), line.c_str());
        }
    }
    bool started = !g_fake.processes.empty() && g_fake.processes.back().created;
    if (!started) {
        // The normal end: everything but the thread data and the handle
        // table's blocks is released.
        size_t kept = 1 + static_cast<size_t>(g_handles.slot_count / 32);
        FUZZ_CHECK(g_fake.live_blocks.size() == kept, "%zu blocks live, want %zu", g_fake.live_blocks.size(), kept);
    }
    for (int l = 0; l < OS_LOCK_COUNT; l++) FUZZ_CHECK(g_fake.lock_depth[l] == 0, "lock %d left held", l);
    return 0;
}
