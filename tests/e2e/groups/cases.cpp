// What the end-to-end groups share: the launcher under test and its
// reporters, a case's own folder, what a started or a failed launch must
// show, the handle blocks, the lookup cases' files.
#include "cases.h"

#include <windows.h>

#include <cstring>

#include "../../common/inheritance_block.h"

std::string g_launcher, g_reporter, g_reporter_gui, g_root;
// The reporter of the other width (the "widths" group only).
std::string g_reporter_other;
std::string g_std_reporter, g_std_reporter_other;
// The launcher's file name without ".exe": "launch", "launchw64", ...
std::string g_launcher_name;
// Set from the launcher's row of the build's list (cases.h).
const product_exe* g_exe = nullptr;
bool g_no_window = false;
bool g_wait = false;

namespace {

// With LAUNCH_CASE_LOG set (a Unix path under Wine, as the test command
// sets it), each case's name is added to that file as the case starts: a
// stage that hangs can then say which case it was running.
void log_case_start(const std::string& group, const std::string& name) {
    static std::wstring path;
    static bool looked = false;
    if (!looked) {
        looked = true;
        WCHAR buf[MAX_PATH];
        DWORD n = GetEnvironmentVariableW(L"LAUNCH_CASE_LOG", buf, MAX_PATH);
        if (n && n < MAX_PATH) {
            path.assign(buf, n);
            for (WCHAR& ch : path)
                if (ch == L'/') ch = L'\\';
            if (path[0] == L'\\' && (path.size() < 2 || path[1] != L'\\')) path = L"Z:" + path;
        }
    }
    if (path.empty()) return;
    HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    std::string line = g_launcher_name + " " + group + "/" + name + "\n";
    DWORD done;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
    CloseHandle(f);
}

}  // namespace

case_dir make_case(const std::string& group, const std::string& name) {
    park_if_stopping();
    log_case_start(group, name);
    case_dir c;
    c.dir = join_path(group_cases_folder(group), name);
    make_directory(c.dir);
    c.reporter = join_path(c.dir, "rep.exe");
    copy_file(g_reporter, c.reporter);
    c.report = join_path(c.dir, "report.txt");
    return c;
}

// %L: the launcher's own path; %R: the reporter's.
std::string expand(const std::string& pattern, const std::string& launcher, const std::string& reporter) {
    std::string out;
    for (size_t i = 0; i < pattern.size(); i++) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'L' || pattern[i + 1] == 'R')) {
            out += pattern[i + 1] == 'L' ? launcher : reporter;
            i++;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

void expect_started(const std::string& where, launch_result& r, const std::string& command_line) {
    check_true(where, "launcher started and tree ended", r.started && !r.timed_out);
    check_true(where, "launcher exit status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
    check_true(where, "child ran and reported", r.has_report);
    check_bytes(where, "child's command line", command_line, r.report["command_line"]);
}

void expect_nothing_started(const std::string& where, const launch_result& r, const outcome& want) {
    check_true(where, "launcher started and ended", r.started && !r.timed_out);
    check_true(where, "no child process", r.processes == 1 && !r.has_report,
               "processes " + std::to_string(r.processes));
    if (!g_wait) {
        check_true(where, "launcher exit status 0", r.launcher_exit == 0, std::to_string(r.launcher_exit));
        check_bytes(where, "nothing on standard error", "", r.std_err);
        return;
    }
    check_true(where, "launcher exit status " + std::to_string(want.status),
               r.launcher_exit == static_cast<DWORD>(want.status), std::to_string(r.launcher_exit));
    // "PRODUCT: no program named", or "PRODUCT: cannot start NAME: REASON"
    // with " (system error N)" when the system gave a code.
    std::string line = r.std_err, reason = want.reason, product = g_exe->product;
    bool ok;
    if (want.status == NO_NAME.status && reason == NO_NAME.reason) {
        ok = line == no_program_line(product);
    } else {
        const std::string start = product + k_msg_cannot_start + " ", code = k_msg_system_error;
        const std::string code_end = std::string(k_msg_system_error_end) + k_msg_line_end;
        size_t at = line.rfind(k_msg_reason + reason);
        std::string end = at == std::string::npos ? "" : line.substr(at + std::strlen(k_msg_reason) + reason.size());
        ok = line.compare(0, start.size(), start) == 0 && at != std::string::npos &&
             (end == k_msg_line_end || (end.compare(0, code.size(), code) == 0 &&
                                        end.size() > code.size() + code_end.size() &&
                                        end.compare(end.size() - code_end.size(), code_end.size(), code_end) == 0));
    }
    check_true(where, std::string("error line with the reason '") + want.reason + "'", ok, printable(line));
}

HANDLE open_nul() {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       OPEN_EXISTING, 0, nullptr);
}

HANDLE open_disk(const std::string& path) {
    note_made(path);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       CREATE_ALWAYS, 0, nullptr);
}

std::string le32(uint32_t v) {
    std::string s;
    append_le32(s, v);
    return s;
}

uint32_t handle_value(HANDLE h) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(h)); }

// An inheritance block from flag bytes and handles, with handles of
// `width` bytes: 4, or 8 sign-extended as a 64-bit runtime has them.
std::string block_bytes(const std::string& flags, const std::vector<uint32_t>& handles, int width) {
    return inheritance_block(static_cast<int32_t>(flags.size()), flags, handles, width);
}

// The width the reporter's runtime reads handles with, and the launcher
// must write its block in: its image's (set with the target).
int g_child_width = sizeof(void*);

std::string child_block(const std::string& flags, const std::vector<uint32_t>& handles) {
    return block_bytes(flags, handles, g_child_width);
}

size_t child_block_size(size_t n) { return 4 + (1 + static_cast<size_t>(g_child_width)) * n; }

std::vector<unsigned char> as_vector(const std::string& s) { return std::vector<unsigned char>(s.begin(), s.end()); }


std::string replace_at(const std::string& s, const std::string& dir) {
    std::string out;
    for (char c : s) {
        if (c == CASE_DIR[0]) out += dir;
        else out += c;
    }
    return out;
}

std::string batch_text(const case_dir& c, file_kind kind) {
    return "@\"" + c.reporter + "\"" + (kind == BAT0 ? " %0" : "") + " %*\r\n";
}

void place(const case_dir& c, const placed_file& f) {
    std::string full = join_path(c.dir, f.path);
    size_t cut = full.find_last_of('\\');
    make_directory(full.substr(0, cut));
    switch (f.kind) {
        case REP: copy_file(g_reporter, full); break;
        case BAT:
        case BAT0: write_file(full, batch_text(c, f.kind)); break;
        case TEXT: write_file(full, "this is no program\r\n"); break;
        case DIR: make_directory(full); break;
    }
}

void run_lookup_cases(const std::string& group, const std::vector<lookup_case>& cases) {
    for (const lookup_case& lc : cases) {
        case_dir c = make_case(group, lc.name);
        for (const placed_file& f : lc.files) place(c, f);
        launch_request req;
        req.launcher = g_launcher;
        std::string tail = replace_at(lc.tail, c.dir);
        req.command_line = "launch.exe " + tail;
        req.directory = c.dir;
        req.unset_env.push_back("PATH");
        if (lc.path_name) {
            std::string value;
            for (size_t i = 0; i < lc.path.size(); i++) value += (i ? ";" : "") + replace_at(lc.path[i], c.dir);
            req.set_env.push_back({lc.path_name, value});
        }
        for (const auto& kv : lc.env) req.set_env.push_back(kv);
        req.child_expected = !lc.started.empty();
        launch_result r = run_launch(req, c.report);
        std::string where = group + "/" + lc.name + " [" + printable(tail) + "]";
        if (lc.started.empty()) {
            expect_nothing_started(where, r, lc.nothing);
            continue;
        }
        std::string line = lc.child_line == AS_TYPED ? tail : replace_at(lc.child_line, c.dir);
        expect_started(where, r, line);
        // A batch file runs the reporter; otherwise the reporter is the file.
        std::string module = lc.child_line == AS_TYPED ? join_path(c.dir, lc.started) : c.reporter;
        check_bytes(where, "file started", module, r.report["module"]);
        check_true(where, "processes in the tree", r.processes >= 2, std::to_string(r.processes));
    }
}

const std::vector<lookup_case>& batch_cases() {
    // pwn.bat would run the reporter too, with its own %0: a second
    // command run from the quoted text shows in the child line.
    static const std::vector<lookup_case> cases = {
        {"bat-quoted-argument", {{"plain\\show.bat", BAT0}}, {CASE_DIR "\\P"}, CASE_DIR "\\plain\\show.bat \"a b\" c",
         "plain\\show.bat", "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\plain\\show.bat\" \"a b\" c"},
        {"bat-on-path-quoted-argument", {{"P\\show.bat", BAT0}}, {CASE_DIR "\\P"}, "show \"a b\" c", "P\\show.bat",
         "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P\\show.bat\" \"a b\" c"},
        {"bat-in-program-files-x86", {{"Program Files (x86)\\Tool\\show.bat", BAT0}}, {CASE_DIR "\\Program Files (x86)\\Tool"},
         "show a c", "Program Files (x86)\\Tool\\show.bat",
         "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\Program Files (x86)\\Tool\\show.bat\" a c"},
        {"bat-ampersand-in-quotes-runs-nothing-else", {{"P\\quiet.bat", BAT0}, {"pwn.bat", BAT0}}, {CASE_DIR "\\P"},
         "quiet \"x&" CASE_DIR "\\pwn.bat\"", "P\\quiet.bat", "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P\\quiet.bat\" \"x&" CASE_DIR "\\pwn.bat\""},
        {"bat-in-r-and-d", {{"R&D\\show.bat", BAT0}}, {CASE_DIR "\\P"}, "R&D\\show.bat a", "R&D\\show.bat",
         "\"" CASE_DIR "\\rep.exe\" \"R&D\\show.bat\" a"},
        {"bat-in-a-caret-folder", {{"a^b\\show.cmd", BAT0}}, {CASE_DIR "\\a^b"}, "show x", "a^b\\show.cmd",
         "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\a^b\\show.cmd\" x"},
        {"bat-trailing-dot", {{"P\\run.bat", BAT0}}, {CASE_DIR "\\Q"}, CASE_DIR "\\P\\run.bat. \"a b\"", "P\\run.bat",
         "\"" CASE_DIR "\\rep.exe\" \"" CASE_DIR "\\P\\run.bat.\" \"a b\""},
    };
    return cases;
}

std::string batch_command(const lookup_case& lc) {
    const std::string reporter = "\"" CASE_DIR "\\rep.exe\" ";
    return lc.child_line.compare(0, reporter.size(), reporter) == 0 ? lc.child_line.substr(reporter.size()) : "";
}

// The width a program's C runtime reads handles with: its image's.
int image_width(const std::string& file) {
    DWORD type = 0;
    if (!GetBinaryTypeA(file.c_str(), &type)) return 0;
    return type == SCS_64BIT_BINARY ? 8 : type == SCS_32BIT_BINARY ? 4 : 0;
}
