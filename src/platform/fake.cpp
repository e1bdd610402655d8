// The scripted fake platform: answers from g_fake.script, records into g_fake.
#include "platform/fake.h"

#include "platform/cmd_reading.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Answers the launcher's OS calls from one global object, so a test needs no real processes, files
// or consoles. The script is read afresh at each call, so changes made between calls take effect
// at once. Calls that log do so before deciding their result, which leaves failed calls in the
// record too, in call order. Heap, thread-local, lock and last-error calls stay out of that log,
// apart from a free of an unknown block. Nothing here is synchronised, so calls must come from one
// thread at a time.
fake_state g_fake;

namespace {
// The blocks a test's process left live go with the test program, as they
// would with a process. (Defined after g_fake, so destroyed before it.)
struct release_at_exit {
    ~release_at_exit() { fake_reset(); }
} g_release_at_exit;
}  // namespace

// Pass a script that is a separate object, not g_fake.script itself: the state is replaced before
// `script` is copied in.
void fake_reset(const fake_script& script) {
    // The map is the only list of these blocks, so they must be freed before the assignment below
    // drops it.
    for (auto& b : g_fake.live_blocks) std::free(b.first);
    // Also empties the thread-local slots and zeroes the lock depths, so slot indexes and string
    // pointers obtained earlier are no longer valid.
    g_fake = fake_state();
    g_fake.script = script;
}

void fake_add_file(const std::string& name, uint32_t attributes) {
    g_fake.script.files[name] = fake_file{attributes, 0};
}

void fake_add_failure(const std::string& name, os_error error) {
    // The attribute value marks the entry as failing; os_file_attributes reports `error` only when
    // it sees that value.
    g_fake.script.files[name] = fake_file{OS_INVALID_FILE_ATTRIBUTES, error};
}

namespace {
// What the heap calls leave as the last error: no code the logic maps.
const os_error k_heap_last_error = 0xFEED;
// What a successful call leaves as the last error. Windows promises
// nothing about it, so a code read after a later call is read wrong here.
const os_error k_success_last_error = 0xBEEF;
void succeeded() { g_fake.last_error = k_success_last_error; }
void record(const std::string& call) { g_fake.calls.push_back(call); }
std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
    return buf;
}
}  // namespace

namespace {
std::string best_fit_of(const std::vector<uint16_t>& units);
std::vector<uint16_t> decode_ansi(const std::string& bytes);
}  // namespace

const char* os_command_line() {
    record("GetCommandLineA");
    const fake_script& s = g_fake.script;
    if (!s.has_command_line) return nullptr;
    // Windows' copy of the UTF-16 line: converted best fit.
    g_fake.command_line_bytes = s.command_line_w.empty() ? s.command_line : best_fit_of(s.command_line_w);
    return g_fake.command_line_bytes.c_str();
}

size_t os_command_line_units() {
    record("GetCommandLineW");
    const fake_script& s = g_fake.script;
    if (s.command_line_units >= 0) return static_cast<size_t>(s.command_line_units);
    if (!s.command_line_w.empty()) return s.command_line_w.size();
    // UTF-8 counted as UTF-16: lead bytes, two for a four-byte sequence.
    size_t n = 0;
    for (unsigned char c : s.command_line)
        n += (c & 0xC0) == 0x80 ? 0 : c >= 0xF0 ? 2 : 1;
    return s.ansi_code_page == 65001 ? n : s.command_line.size();
}

const uint16_t* os_command_line_w() {
    record("GetCommandLineW");
    const fake_script& s = g_fake.script;
    if (!s.has_command_line) return nullptr;
    g_fake.command_line_units = s.command_line_w.empty() ? decode_ansi(s.command_line) : s.command_line_w;
    g_fake.command_line_units.push_back(0);
    return g_fake.command_line_units.data();
}

void os_exit_process(uint32_t status) {
    // The status is logged as signed, so 0xFFFFFFFF reads "ExitProcess(-1)".
    record("ExitProcess(" + std::to_string(static_cast<int32_t>(status)) + ")");
    // Throwing keeps the promise not to return while handing control back to the test, which
    // catches fake_exit for the status.
    throw fake_exit{status};
}

os_error os_last_error() { return g_fake.last_error; }

void os_get_startup_info(os_startup_info* out) {
    record("GetStartupInfoA");
    std::memset(out, 0, sizeof *out);
    out->cb = OS_STARTUP_INFO_SIZE;
    const fake_script& s = g_fake.script;
    if (s.has_parent_block) {
        // A size set by the script may differ from the real block length, to imitate a malformed
        // block. The 16-bit field keeps only the low bits, so 65536 becomes 0.
        int size = s.parent_block_size >= 0 ? s.parent_block_size : static_cast<int>(s.parent_block.size());
        out->reserved2_size = static_cast<uint16_t>(size);
        // Points into the script itself, so the block must not be changed while the launcher still
        // reads it.
        out->reserved2 = s.parent_block.empty() ? nullptr : s.parent_block.data();
    }
}

os_handle os_std_handle(int which) {
    record("GetStdHandle(" + std::to_string(which) + ")");
    return g_fake.script.std_handles[which];
}

uint32_t os_file_type(os_handle h) {
    record("GetFileType(" + hex(h) + ")");
    auto it = g_fake.script.file_types.find(h);
    // A listed handle wins over the oracle; with neither, the type is unknown.
    if (it != g_fake.script.file_types.end()) return it->second;
    return g_fake.script.file_type_oracle ? g_fake.script.file_type_oracle(h) : OS_FILE_TYPE_UNKNOWN;
}

namespace {

bool ends_with_nocase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; i++) {
        char a = s[s.size() - n + i], b = tail[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a + 32);
        if (a != b) return false;
    }
    return true;
}

// What cmd.exe runs for `line`; a name "names a file" when the script's
// file system holds it as one.
void read_through_cmd(const std::string& line, fake_process* p) {
    cmd_reading r = read_cmd_line(line, [](const std::string& name) {
        auto f = g_fake.script.files.find(name);
        if (f != g_fake.script.files.end()) return f->second.attributes != OS_INVALID_FILE_ATTRIBUTES;
        return g_fake.script.all_files_exist;
    });
    p->through_cmd = r.runs;
    p->cmd_command = r.command;
    p->runs = r.file;
}

}  // namespace

int os_is_console(os_handle h) {
    record("GetConsoleMode(" + hex(h) + ")");
    if (g_fake.script.console_mode_answers && g_fake.script.console_handles.count(h)) {
        succeeded();
        return 1;
    }
    g_fake.last_error = 6;  // ERROR_INVALID_HANDLE
    return 0;
}

int os_handle_inheritable(os_handle h) {
    record("GetHandleInformation(" + hex(h) + ")");
    const fake_script& s = g_fake.script;
    if (g_fake.copies.count(h)) {
        succeeded();
        return 1;
    }
    if (s.unknown_handles.count(h)) {
        g_fake.last_error = 6;  // ERROR_INVALID_HANDLE
        return -1;
    }
    succeeded();
    return s.not_inheritable.count(h) ? 0 : 1;
}

os_handle os_inheritable_copy(os_handle h) {
    record("DuplicateHandle(" + hex(h) + ")");
    if (g_fake.script.copy_fails) {
        g_fake.last_error = 6;
        return 0;
    }
    os_handle copy = 0x7000 + 4 * static_cast<os_handle>(g_fake.copies.size());
    g_fake.copies[copy] = h;
    succeeded();
    return copy;
}

int os_console_handles_are_objects() {
    record("VerifyVersionInfoW(6.2)");
    const fake_script& s = g_fake.script;
    return s.reports_windows_8 >= 0 ? s.reports_windows_8 : s.consoles_are_objects ? 1 : 0;
}

namespace {

// What `value` names in the child `p`, which has a console of its own
// (every launcher's console child gets a new one), by the script's rules.
std::string view_in_child(const fake_process& p, os_handle value) {
    const fake_script& s = g_fake.script;
    if (value == 0 || value == OS_INVALID_HANDLE) return "none";
    if (!s.consoles_are_objects && (value & 3) == 3) {
        // The child's console table holds its new console's three alone.
        return value == 3 || value == 7 || value == 11 ? "own console" : "nothing";
    }
    os_handle original = value;
    auto copy = g_fake.copies.find(value);
    if (copy != g_fake.copies.end()) original = copy->second;
    else if (s.not_inheritable.count(value)) return "nothing";
    bool known = s.file_types.count(original) || s.console_handles.count(original);
    if (!p.inherit_handles || !known) return "nothing";
    if (s.console_handles.count(original)) {
        if ((original & 3) == 3) return "nothing";  // a value of the old kind, unknown to the child
        return s.bound_consoles.count(original) ? "another console" : "own console";
    }
    auto type = s.file_types.find(original);
    uint32_t t = type == s.file_types.end() ? 0 : type->second & 0xFF;
    const char* kind = t == OS_FILE_TYPE_DISK ? "file " : t == OS_FILE_TYPE_PIPE ? "pipe " : t == OS_FILE_TYPE_CHAR ? "char " : "other ";
    return kind + hex(original);
}

// The child's standard handles, by the rules of Windows 7 and before or of
// Windows 8 and later (shared/console-handles.md), for a console child
// that gets a new console.
void model_child_handles(fake_process* p) {
    const fake_script& s = g_fake.script;
    const os_startup_info& si = p->startup;
    bool use_std = (si.flags & OS_STARTF_USESTDHANDLES) != 0;
    const os_handle fields[3] = {si.std_input, si.std_output, si.std_error};
    const os_handle new_console[3] = {3, 7, 11};
    for (int i = 0; i < 3; i++) {
        std::string view;
        if (!s.consoles_are_objects) view = view_in_child(*p, use_std ? fields[i] : new_console[i]);
        else if (p->inherit_handles && use_std && fields[i] != 0) view = view_in_child(*p, fields[i]);
        else view = "own console";
        p->std_view[i] = view;
        // A C runtime reads the block's slot first; one that holds no
        // handle leaves the slot to GetStdHandle.
        p->crt_view[i] = view;
        if (p->block.size() >= 4) {
            uint32_t n = p->block[0] | p->block[1] << 8 | p->block[2] << 16 | static_cast<uint32_t>(p->block[3]) << 24;
            size_t width = n ? (p->block.size() - 4 - n) / n : 0;
            if (static_cast<uint32_t>(i) < n && (width == 4 || width == 8)) {
                const unsigned char* h = p->block.data() + 4 + n + width * i;
                uint32_t low = h[0] | h[1] << 8 | h[2] << 16 | static_cast<uint32_t>(h[3]) << 24;
                os_handle slot = low == 0xFFFFFFFFu ? OS_INVALID_HANDLE : static_cast<os_handle>(low);
                if ((p->block[4 + i] & 0x01) && slot != OS_INVALID_HANDLE) p->crt_view[i] = view_in_child(*p, slot);
            }
        }
    }
}

}  // namespace

int os_create_process(const char* application, char* command_line, int inherit_handles,
                      uint32_t creation_flags, const os_startup_info* startup, os_process* created) {
    record(std::string("CreateProcessA(") + application + ", " + command_line + ", " +
           hex(creation_flags) + ")");
    fake_process p;
    p.application = application;
    p.command_line = command_line;
    p.inherit_handles = inherit_handles;
    p.creation_flags = creation_flags;
    p.startup = *startup;
    if (startup->reserved2)
        p.block.assign(startup->reserved2, startup->reserved2 + startup->reserved2_size);
    // Windows runs a batch file named as the application as `cmd /c ` and
    // the command line, with no quotes added.
    p.runs = p.application;
    // A folder is no program, whatever its name: the creation fails.
    auto f = g_fake.script.files.find(p.application);
    bool folder = f != g_fake.script.files.end() && f->second.attributes != OS_INVALID_FILE_ATTRIBUTES &&
                  (f->second.attributes & OS_FILE_ATTRIBUTE_DIRECTORY);
    if (!folder && names_batch_file(p.application)) read_through_cmd("cmd /c " + p.command_line, &p);
    else if (!folder && ends_with_nocase(p.application, "\\cmd.exe")) read_through_cmd(p.command_line, &p);
    model_child_handles(&p);
    p.created = !folder && g_fake.script.create_succeeds;
    g_fake.processes.push_back(p);
    if (folder) {
        g_fake.last_error = 5;  // ERROR_ACCESS_DENIED
        return 0;
    }
    if (g_fake.script.create_succeeds) {
        *created = g_fake.script.child;
        succeeded();
        return 1;
    }
    g_fake.last_error = g_fake.script.create_error;
    return 0;
}

namespace {
// A call that fails with `error` when it is not 0.
int answer(os_error error) {
    if (!error) {
        succeeded();
        return 0;
    }
    g_fake.last_error = error;
    return -1;
}
}  // namespace

int os_resume_thread(os_handle thread) {
    record("ResumeThread(" + hex(thread) + ")");
    return answer(g_fake.script.resume_error);
}

// Only logs: the status given here does not change what os_process_exit_code answers, which stays
// child_exit_code.
int os_terminate_process(os_handle process, uint32_t status) {
    record("TerminateProcess(" + hex(process) + ", " + std::to_string(status) + ")");
    succeeded();
    return 0;
}

// Returns at once; a scripted error is the only way to see a failed wait.
int os_wait_for_process(os_handle process) {
    record("WaitForSingleObject(" + hex(process) + ")");
    return answer(g_fake.script.wait_error);
}

int os_process_exit_code(os_handle process, uint32_t* status) {
    record("GetExitCodeProcess(" + hex(process) + ")");
    // The error is checked first, so *status keeps its old value on failure.
    if (answer(g_fake.script.exit_code_error) != 0) return -1;
    *status = g_fake.script.child_exit_code;
    return 0;
}

void os_close_handle(os_handle h) {
    record("CloseHandle(" + hex(h) + ")");
    // Repeated closes of one handle are all kept, so a test can detect a double close.
    g_fake.closed.push_back(h);
    succeeded();
}

int os_write_file(os_handle h, const void* bytes, uint32_t size) {
    record("WriteFile(" + hex(h) + ")");
    // The explicit size keeps embedded NULs. The bytes are recorded before the failure check, so a
    // failed write still shows what was attempted.
    g_fake.writes.push_back({h, std::string(static_cast<const char*>(bytes), size)});
    if (g_fake.script.write_fails) return -1;
    succeeded();
    return 0;
}

int os_write_console_w(os_handle h, const uint16_t* text, uint32_t units) {
    record("WriteConsoleW(" + hex(h) + ")");
    // Unlike os_write_file, a refused write adds nothing to console_writes; only the call log
    // shows it.
    if (!g_fake.script.console_handles.count(h)) {
        g_fake.last_error = 6;  // ERROR_INVALID_HANDLE: no console
        return -1;
    }
    g_fake.console_writes.push_back({h, std::vector<uint16_t>(text, text + units)});
    succeeded();
    return 0;
}

os_handle os_create_job() {
    record("CreateJobObjectA");
    // The other job failures still give a handle here, so the launcher gets as far as the step
    // meant to fail.
    return g_fake.script.job == fake_script::JOB_CREATE_FAILS ? 0 : g_fake.script.job_handle;
}

int os_set_job_limits(os_handle job, int kill_on_close) {
    record("SetInformationJobObject(" + hex(job) + (kill_on_close ? ", kill on close)" : ", no kill)"));
    // The same call sets and later lifts the limit, so `kill_on_close` picks which scripted
    // failure applies: JOB_LIMITS_FAIL when setting, JOB_LIFT_FAILS when lifting.
    bool fails = kill_on_close ? g_fake.script.job == fake_script::JOB_LIMITS_FAIL
                               : g_fake.script.job == fake_script::JOB_LIFT_FAILS;
    if (fails) return -1;
    succeeded();
    return 0;
}

int os_assign_to_job(os_handle job, os_handle process) {
    record("AssignProcessToJobObject(" + hex(job) + ", " + hex(process) + ")");
    if (g_fake.script.job == fake_script::JOB_ASSIGN_FAILS) return -1;
    succeeded();
    return 0;
}

namespace {
// "C:\\x" or "\\\\host\\x": a name that needs no current directory.
bool is_full_path(const std::string& name) {
    bool drive = name.size() >= 3 && name[1] == ':' && (name[2] == '\\' || name[2] == '/');
    bool unc = name.size() >= 2 && (name[0] == '\\' || name[0] == '/') && (name[1] == '\\' || name[1] == '/');
    return drive || unc;
}
}  // namespace

int os_image_type(const char* file) {
    record(std::string("GetBinaryTypeA(") + file + ")");
    // Windows documents the argument as the file's full path.
    if (!is_full_path(file)) {
        g_fake.last_error = 2;
        return OS_IMAGE_OTHER;
    }
    auto it = g_fake.script.image_types.find(file);
    succeeded();
    return it != g_fake.script.image_types.end() ? it->second : g_fake.script.default_image_type;
}

uint32_t os_full_path_name(const char* name, char* buffer, uint32_t size) {
    record(std::string("GetFullPathNameA(") + name + ")");
    std::string n = name, full;
    if (n.empty()) {
        g_fake.last_error = 123;
        return 0;
    }
    // Enough of Windows' completion for the names the lookup builds: a full
    // path as it is, ".\\" and a plain relative name below the current
    // directory, "\\x" on its drive.
    if (is_full_path(n)) full = n;
    else if (n[0] == '\\' || n[0] == '/') full = g_fake.script.current_directory.substr(0, 2) + n;
    else if (n.compare(0, 2, ".\\") == 0) full = g_fake.script.current_directory + n.substr(1);
    else full = g_fake.script.current_directory + "\\" + n;
    if (full.size() + 1 > size) return static_cast<uint32_t>(full.size() + 1);
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    succeeded();
    return static_cast<uint32_t>(full.size());
}

namespace {
int decode_utf8_char(const char* in, int left, std::vector<uint16_t>* units);
}  // namespace

uint16_t* os_environment_strings_w() {
    record("GetEnvironmentStringsW");
    if (!g_fake.script.has_environment) return nullptr;
    // The block as the system holds it: the script's UTF-16, or its ANSI
    // bytes decoded by the code page.
    const fake_script& s = g_fake.script;
    g_fake.environment_units = s.environment_w.empty() ? decode_ansi(s.environment) : s.environment_w;
    return g_fake.environment_units.data();
}

void os_free_environment_strings_w(uint16_t* block) {
    record("FreeEnvironmentStringsW");
    if (block == g_fake.environment_units.data()) g_fake.environment_freed = true;
}

namespace {

// The few characters of code page 932 (Shift-JIS) that the tests use
// beyond ASCII and the half-width katakana, each with its two bytes.
struct cp932_char {
    uint16_t unit;
    unsigned char lead, trail;
};
const cp932_char k_cp932[] = {
    {0x30C6, 0x83, 0x65},  // te
    {0x30B9, 0x83, 0x58},  // su
    {0x30C8, 0x83, 0x67},  // to
    {0x8868, 0x95, 0x5C},  // hyou: 0x5C as its trail byte
    {0x80FD, 0x94, 0x5C},  // nou: the same
    {0x221E, 0x81, 0x87},  // infinity
    {0xFF54, 0x82, 0x94},  // fullwidth t
    {0xFF4F, 0x82, 0x8F},  // fullwidth o
    {0xFF4C, 0x82, 0x8C},  // fullwidth l
    {0xFF53, 0x82, 0x93},  // fullwidth s
};

// Windows' best fit, as the WorstFit research shows it: the look-alike a
// code page has for a character it lacks, or 0 when there is none.
unsigned char best_fit(uint32_t code_page, uint32_t u) {
    if (code_page == 1252) {
        if (u == 0x221E) return '8';                                          // infinity
        if (u >= 0xFF01 && u <= 0xFF5E) return static_cast<unsigned char>(u - 0xFF01 + 0x21);  // fullwidth
    }
    if (code_page == 932 && u == 0x00A5) return '\\';  // yen sign
    return 0;
}

// Whether `b` leads a double-byte character in the double-byte code pages
// the fake knows.
bool fake_lead_byte(uint32_t code_page, unsigned char b) {
    if (code_page == 932) return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    if (code_page == 936 || code_page == 949 || code_page == 950) return b >= 0x81 && b <= 0xFE;
    return false;
}
bool fake_double_byte(uint32_t code_page) { return fake_lead_byte(code_page, 0x81); }

// A double-byte code page's characters that the table below does not
// name stand for themselves in the supplementary private-use plane:
// U+F0000 plus their bytes, so that any bytes convert both ways.
const uint32_t k_stand_in = 0xF0000;

// One character in code page `code_page` (not UTF-8): its bytes, or none
// when the code page lacks it.
std::string ansi_bytes(uint32_t code_page, uint32_t u) {
    if (u < 0x80) return std::string(1, static_cast<char>(u));
    if (fake_double_byte(code_page) && u >= k_stand_in && u <= k_stand_in + 0xFFFF) {
        uint32_t b = u - k_stand_in;
        if (b < 0x100) return std::string(1, static_cast<char>(b));
        return std::string{static_cast<char>(b >> 8), static_cast<char>(b & 0xFF)};
    }
    if (code_page == 932) {
        if (u >= 0xFF61 && u <= 0xFF9F) return std::string(1, static_cast<char>(u - 0xFF61 + 0xA1));
        for (const cp932_char& c : k_cp932)
            if (c.unit == u) return std::string{static_cast<char>(c.lead), static_cast<char>(c.trail)};
        return "";
    }
    // Enough of 1252 and the other single-byte code pages: their upper half
    // as Latin-1.
    return u < 0x100 ? std::string(1, static_cast<char>(u)) : "";
}

void append_utf8(uint32_t u, std::string* bytes) {
    if (u < 0x80) {
        *bytes += static_cast<char>(u);
    } else if (u < 0x800) {
        *bytes += static_cast<char>(0xC0 | u >> 6);
        *bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        *bytes += static_cast<char>(0xE0 | u >> 12);
        *bytes += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        *bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        *bytes += static_cast<char>(0xF0 | u >> 18);
        *bytes += static_cast<char>(0x80 | (u >> 12 & 0x3F));
        *bytes += static_cast<char>(0x80 | (u >> 6 & 0x3F));
        *bytes += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// WideCharToMultiByte's conversion: false (with the error set) where
// Windows fails it.
bool convert_wide(uint32_t code_page, uint32_t flags, const uint16_t* in, int in_len, std::string* bytes,
                  bool* used_default) {
    *used_default = false;
    for (int i = 0; i < in_len; i++) {
        uint32_t u = in[i];
        bool lone = false;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < in_len && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000)
            u = 0x10000 + ((u - 0xD800) << 10) + (in[++i] - 0xDC00);
        else if (u >= 0xD800 && u < 0xE000)
            lone = true;
        if (code_page == 65001 || code_page == 54936) {
            if (lone && (flags & OS_WC_ERR_INVALID_CHARS)) {
                g_fake.last_error = 1113;  // ERROR_NO_UNICODE_TRANSLATION
                return false;
            }
            append_utf8(lone ? 0xFFFD : u, bytes);
            continue;
        }
        std::string b = lone ? "" : ansi_bytes(code_page, u);
        if (!b.empty()) {
            *bytes += b;
            continue;
        }
        unsigned char fit = (flags & OS_WC_NO_BEST_FIT_CHARS) ? 0 : best_fit(code_page, u);
        if (fit) {
            *bytes += static_cast<char>(fit);
            continue;
        }
        *bytes += '?';  // the code page's default character
        *used_default = true;
    }
    return true;
}

}  // namespace

namespace {

std::string best_fit_of(const std::vector<uint16_t>& units) {
    std::string bytes;
    bool used = false;
    if (!units.empty()) convert_wide(g_fake.script.ansi_code_page, 0, units.data(), static_cast<int>(units.size()), &bytes, &used);
    return bytes;
}

// ANSI bytes as the system holds them in UTF-16: UTF-8 decoded under the
// UTF-8 code page, the known pairs under 932, a byte a unit otherwise.
std::vector<uint16_t> decode_ansi(const std::string& e) {
    std::vector<uint16_t> units;
    uint32_t cp = g_fake.script.ansi_code_page;
    auto stand_in = [&units](uint32_t bytes) {
        uint32_t u = k_stand_in + bytes - 0x10000;
        units.push_back(static_cast<uint16_t>(0xD800 + (u >> 10)));
        units.push_back(static_cast<uint16_t>(0xDC00 + (u & 0x3FF)));
    };
    for (size_t i = 0; i < e.size();) {
        int step = cp == 65001 ? decode_utf8_char(e.data() + i, static_cast<int>(e.size() - i), &units) : 0;
        unsigned char b = static_cast<unsigned char>(e[i]);
        if (fake_double_byte(cp) && b >= 0x80) {
            bool pair = fake_lead_byte(cp, b) && i + 1 < e.size() && e[i + 1] != 0;
            uint32_t bytes = pair ? (b << 8 | static_cast<unsigned char>(e[i + 1])) : b;
            uint16_t known = 0;
            for (const cp932_char& c : k_cp932)
                if (cp == 932 && pair && bytes == static_cast<uint32_t>(c.lead << 8 | c.trail)) known = c.unit;
            if (cp == 932 && !pair && b >= 0xA1 && b <= 0xDF) known = static_cast<uint16_t>(0xFF61 + b - 0xA1);
            if (known) units.push_back(known);
            else stand_in(bytes);
            step = pair ? 2 : 1;
        }
        if (step == 0) {
            units.push_back(static_cast<unsigned char>(e[i]));
            step = 1;
        }
        i += static_cast<size_t>(step);
    }
    return units;
}

}  // namespace

int os_wide_to_multibyte(uint32_t code_page, uint32_t flags, const uint16_t* in, int in_len, char* out, int out_len,
                         int* used_default) {
    record("WideCharToMultiByte(" + std::to_string(code_page) + ", " + hex(flags) + ")");
    if (code_page == OS_CP_ACP) code_page = g_fake.script.ansi_code_page;
    // As Windows documents the call: UTF-8 and GB18030 take no flag but
    // WC_ERR_INVALID_CHARS and no lpUsedDefaultChar; the others do not
    // take that flag.
    bool utf = code_page == 65001 || code_page == 54936;
    if ((flags & ~(OS_WC_ERR_INVALID_CHARS | OS_WC_NO_BEST_FIT_CHARS)) ||
        (utf && (flags & ~OS_WC_ERR_INVALID_CHARS)) || (!utf && (flags & OS_WC_ERR_INVALID_CHARS))) {
        g_fake.last_error = 1004;  // ERROR_INVALID_FLAGS
        return 0;
    }
    if (in_len == 0 || in_len < -1 || !in || out_len < 0 || (utf && used_default)) {
        g_fake.last_error = 87;
        return 0;
    }
    if (in_len == -1) {
        in_len = 0;
        while (in[in_len]) in_len++;
        in_len++;
    }
    std::string bytes;
    bool used = false;
    if (!convert_wide(code_page, flags, in, in_len, &bytes, &used)) return 0;
    if (used_default) *used_default = used ? 1 : 0;
    int n = static_cast<int>(bytes.size());
    if (out_len == 0) {
        succeeded();
        return n;
    }
    if (out_len < n) {
        g_fake.last_error = 122;
        return 0;
    }
    std::memcpy(out, bytes.data(), bytes.size());
    succeeded();
    return n;
}

void os_show_fatal_message(const char* title, const char* text) {
    record(std::string("MessageBox(") + title + ", " + text + ")");
    g_fake.messages.push_back(text);
    g_fake.message_titles.push_back(title);
}

uint32_t os_ansi_code_page() {
    record("GetACP");
    return g_fake.script.ansi_code_page;
}

int os_code_page_info(uint32_t code_page, os_cp_info* out) {
    record("GetCPInfo(" + std::to_string(code_page) + ")");
    auto it = g_fake.script.code_pages.find(code_page);
    if (it == g_fake.script.code_pages.end()) return -1;
    *out = it->second;
    return 0;
}

namespace {
// Only a to z change, for example 'a' (97) to 'A' (65); accented letters of either case stay
// distinct.
int ascii_fold(int c) { return c >= 'a' && c <= 'z' ? c - 32 : c; }
}  // namespace

int os_compare_string_a(uint32_t locale, uint32_t flags, const char* a, int a_len, const char* b,
                        int b_len) {
    // Lengths must be real counts: the -1 that Win32 takes for a NUL-terminated string does not
    // work here.
    record("CompareStringA(" + std::to_string(locale) + ", " + std::string(a, a_len) + ", " +
           std::string(b, b_len) + ")");
    // Noted before any early return, so a call answered as unimplemented also shows whether the
    // environment lock was held.
    g_fake.env_locked_at_compare.push_back(g_fake.lock_depth[OS_LOCK_ENVIRONMENT]);
    if (g_fake.script.compare_a_unimplemented) {
        g_fake.last_error = OS_ERROR_CALL_NOT_IMPLEMENTED;
        return 0;
    }
    // Gives 1 whichever string is longer, so the result tells equality, not order, when lengths
    // differ.
    if (a_len != b_len) return 1;
    for (int i = 0; i < a_len; i++) {
        // Through unsigned char, byte 0xE9 compares as 233 rather than as a negative number.
        int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (flags & OS_NORM_IGNORECASE) x = ascii_fold(x), y = ascii_fold(y);
        if (x != y) return x < y ? 1 : 3;
    }
    return OS_CSTR_EQUAL;
}

int os_compare_string_w(uint32_t locale, uint32_t flags, const uint16_t* a, int a_len,
                        const uint16_t* b, int b_len) {
    record("CompareStringW(" + std::to_string(locale) + ", " + std::to_string(a_len) + ", " +
           std::to_string(b_len) + ")");
    g_fake.env_locked_at_compare.push_back(g_fake.lock_depth[OS_LOCK_ENVIRONMENT]);
    if (a_len != b_len) return 1;
    for (int i = 0; i < a_len; i++) {
        int x = a[i], y = b[i];
        if (flags & OS_NORM_IGNORECASE) x = ascii_fold(x), y = ascii_fold(y);
        if (x != y) return x < y ? 1 : 3;
    }
    return OS_CSTR_EQUAL;
}

namespace {
// The code pages whose MultiByteToWideChar takes no flag at all, and those
// that take MB_ERR_INVALID_CHARS alone, as Windows documents them.
bool takes_no_flags(uint32_t cp) {
    return cp == 42 || (cp >= 50220 && cp <= 50222) || cp == 50225 || cp == 50227 || cp == 50229 ||
           (cp >= 57002 && cp <= 57011) || cp == 65000;
}
bool takes_only_invalid_chars_flag(uint32_t cp) { return cp == 65001 || cp == 54936; }

// One UTF-8 character at `in` (of `left` bytes) as its UTF-16 units, and
// its byte count; 0 when the bytes there are no character.
int decode_utf8_char(const char* in, int left, std::vector<uint16_t>* units) {
    unsigned char c = static_cast<unsigned char>(in[0]);
    int extra = c < 0x80 ? 0 : c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
    if (extra < 0 || extra >= left) return 0;
    uint32_t u = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; k++) {
        unsigned char t = static_cast<unsigned char>(in[k]);
        if ((t & 0xC0) != 0x80) return 0;
        u = u << 6 | (t & 0x3F);
    }
    static const uint32_t k_least[4] = {0, 0x80, 0x800, 0x10000};
    if (u < k_least[extra] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
    if (u >= 0x10000) {
        units->push_back(static_cast<uint16_t>(0xD800 + ((u - 0x10000) >> 10)));
        units->push_back(static_cast<uint16_t>(0xDC00 + ((u - 0x10000) & 0x3FF)));
    } else {
        units->push_back(static_cast<uint16_t>(u));
    }
    return 1 + extra;
}
}  // namespace

int os_multibyte_to_wide(uint32_t code_page, uint32_t flags, const char* in, int in_len, uint16_t* out,
                         int out_len) {
    record("MultiByteToWideChar(" + std::to_string(code_page) + ", " + hex(flags) + ", " +
           std::string(in, in_len > 0 ? in_len : 0) + ")");
    // As Windows documents the call: the flags each code page takes, no
    // empty input, a buffer that holds the whole answer.
    const uint32_t known = OS_MB_PRECOMPOSED | 0x02 | 0x04 | OS_MB_ERR_INVALID_CHARS;
    bool flags_refused = (flags & ~known) || (flags & OS_MB_PRECOMPOSED && flags & 0x02) ||
                         (takes_no_flags(code_page) && flags) ||
                         (takes_only_invalid_chars_flag(code_page) && (flags & ~OS_MB_ERR_INVALID_CHARS));
    if (flags_refused) {
        g_fake.last_error = 1004;  // ERROR_INVALID_FLAGS
        return 0;
    }
    if (in_len == 0 || in_len < -1 || !in || out_len < 0) {
        g_fake.last_error = 87;  // ERROR_INVALID_PARAMETER
        return 0;
    }
    if (in_len == -1) in_len = static_cast<int>(std::strlen(in)) + 1;
    // UTF-8 is decoded (a byte that starts no character fails under
    // MB_ERR_INVALID_CHARS and is U+FFFD without it); under any other code page
    // bytes map one to one, enough for 1252 and names of ASCII letters.
    std::vector<uint16_t> units;
    for (int i = 0; i < in_len;) {
        int step = code_page == 65001 ? decode_utf8_char(in + i, in_len - i, &units) : 1;
        if (code_page != 65001) units.push_back(static_cast<unsigned char>(in[i]));
        if (step == 0) {
            if (flags & OS_MB_ERR_INVALID_CHARS) {
                g_fake.last_error = 1113;  // ERROR_NO_UNICODE_TRANSLATION
                return 0;
            }
            units.push_back(0xFFFD);
            step = 1;
        }
        i += step;
    }
    int n = static_cast<int>(units.size());
    if (out_len == 0) {
        succeeded();
        return n;
    }
    if (out_len < n) {
        g_fake.last_error = 122;  // ERROR_INSUFFICIENT_BUFFER
        return 0;
    }
    for (int i = 0; i < n; i++) out[i] = units[i];
    succeeded();
    return n;
}

uint32_t os_file_attributes(const char* name) {
    record(std::string("GetFileAttributesA(") + name + ")");
    auto it = g_fake.script.files.find(name);
    fake_file f = {OS_INVALID_FILE_ATTRIBUTES, 2};
    // Order matters: a listed name wins, then the oracle, and all_files_exist counts only when no
    // oracle is set. Names match exactly, including case.
    if (it != g_fake.script.files.end()) f = it->second;
    else if (g_fake.script.file_oracle) f = g_fake.script.file_oracle(name);
    else if (g_fake.script.all_files_exist) f = fake_file{0x20, 0};
    if (f.attributes == OS_INVALID_FILE_ATTRIBUTES) g_fake.last_error = f.error;
    else succeeded();
    return f.attributes;
}

int os_need_current_directory_for_exe(const char* name) {
    record(std::string("NeedCurrentDirectoryForExePathA(") + name + ")");
    return g_fake.script.need_current_directory ? 1 : 0;
}

uint32_t os_system_directory(char* buffer, uint32_t size) {
    record("GetSystemDirectoryA");
    const std::string& dir = g_fake.script.system_directory;
    if (g_fake.script.system_directory_error) {
        g_fake.last_error = g_fake.script.system_directory_error;
        return 0;
    }
    if (dir.size() + 1 > size) return static_cast<uint32_t>(dir.size() + 1);
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    succeeded();
    return static_cast<uint32_t>(dir.size());
}

void* os_heap_alloc(size_t size, int zero) {
    // Failed allocations are counted too, and since the count starts at 1, a fail_allocation of 0
    // never matches.
    int n = ++g_fake.allocations;
    // A real heap call may change the last error either way; so does this
    // one, so that a code read late is read wrong.
    g_fake.last_error = k_heap_last_error;
    if (n == g_fake.script.fail_allocation) return nullptr;
    if (g_fake.script.fail_allocation_size && size == g_fake.script.fail_allocation_size) return nullptr;
    // malloc(0) may return null, which the caller would take for a failure, so at least one byte
    // is requested.
    void* block = std::malloc(size ? size : 1);
    if (zero) std::memset(block, 0, size);
    else std::memset(block, 0xA5, size);  // stale bytes, as a real heap may leave
    g_fake.live_blocks[block] = size;
    return block;
}

void os_heap_free(void* block) {
    g_fake.last_error = k_heap_last_error;
    auto it = g_fake.live_blocks.find(block);
    // A second free of a block, or a free of null, lands here and is logged instead of corrupting
    // the test's heap.
    if (it == g_fake.live_blocks.end()) {
        record("HeapFree(unknown block)");
        return;
    }
    g_fake.live_blocks.erase(it);
    std::free(block);
}

int os_tls_create(uint32_t* index) {
    if (g_fake.script.tls_fails) return -1;
    g_fake.tls.push_back(nullptr);
    *index = static_cast<uint32_t>(g_fake.tls.size() - 1);
    return 0;
}

// at() throws for an index that os_tls_create never gave out. Every thread would see the same
// value.
void* os_tls_get(uint32_t index) { return g_fake.tls.at(index); }

int os_tls_set(uint32_t index, void* value) {
    g_fake.tls.at(index) = value;
    return 0;
}

int os_locks_create() { return g_fake.script.locks_fail ? -1 : 0; }

void os_lock_enter(int lock) {
    // Entering never blocks; a maximum depth above 1 reveals nested entry.
    int d = ++g_fake.lock_depth[lock];
    if (d > g_fake.max_lock_depth[lock]) g_fake.max_lock_depth[lock] = d;
}

// Leaving without entering takes the depth below 0, so a test can check that it ends at 0.
void os_lock_leave(int lock) { --g_fake.lock_depth[lock]; }
