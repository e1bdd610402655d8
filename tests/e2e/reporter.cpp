// The child the end-to-end tests start through the launchers. It records
// what it received (raw command line, raw handle inheritance block, module
// file, current directory, the file type behind each handle of the block,
// its console and that console's window) into the file named by
// LAUNCH_REPORT (the command line and module also as UTF-8 from the
// system's UTF-16), and writes one line through each C runtime descriptor
// listed in REPORTER_FDS, as any child program would. Built twice: as a
// console program and as a GUI one.
#include <windows.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string hex(const void* data, size_t n) {
    static const char digits[] = "0123456789abcdef";
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

std::string hex(const std::string& s) { return hex(s.data(), s.size()); }

std::string utf8(const WCHAR* w, int n) {
    if (n <= 0) return std::string();
    int bytes = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, &out[0], bytes, nullptr, nullptr);
    return out;
}

std::string env(const char* name) {
    char buf[4096];
    DWORD n = GetEnvironmentVariableA(name, buf, sizeof buf);
    return n && n < sizeof buf ? std::string(buf, n) : std::string();
}

// With REPORTER_CONSOLE_PARENT set it is no child but a parent at a
// console prompt: started with a console of its own, it starts the launcher
// REPORTER_LAUNCHER (command line REPORTER_LAUNCHER_LINE) with its own
// console's input and error and with output to the file
// REPORTER_OUTPUT_FILE, as `launcher prog > file` at a prompt does; it
// waits for the launcher and ends with its status.
int console_parent() {
    std::string launcher = env("REPORTER_LAUNCHER"), line = env("REPORTER_LAUNCHER_LINE");
    std::string output = env("REPORTER_OUTPUT_FILE");
    for (const char* name : {"REPORTER_CONSOLE_PARENT", "REPORTER_LAUNCHER", "REPORTER_LAUNCHER_LINE",
                             "REPORTER_OUTPUT_FILE"})
        SetEnvironmentVariableA(name, nullptr);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    HANDLE out = CreateFileA(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (out == INVALID_HANDLE_VALUE) return 90;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = out;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi;
    std::string command = line;
    if (!CreateProcessA(launcher.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
        return 91;
    CloseHandle(out);
    CloseHandle(pi.hThread);
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 92;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    return static_cast<int>(code);
}

}  // namespace

int main() {
    if (!env("REPORTER_CONSOLE_PARENT").empty()) return console_parent();
    std::string report;
    auto field = [&](const char* key, const std::string& value_hex) {
        report += key;
        report += ' ';
        report += value_hex;
        report += '\n';
    };

    // Tells a waiting test that it runs: its process id, in a file.
    std::string ready = env("REPORTER_READY_FILE");
    if (!ready.empty()) {
        std::string pid = std::to_string(GetCurrentProcessId());
        HANDLE f = CreateFileA(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        DWORD done;
        if (f != INVALID_HANDLE_VALUE) {
            WriteFile(f, pid.data(), static_cast<DWORD>(pid.size()), &done, nullptr);
            CloseHandle(f);
        }
    }
    // Starts a copy of itself in the background and leaves it running: the
    // copy announces itself in REPORTER_SPAWN_READY and waits for the event
    // REPORTER_SPAWN_EVENT. REPORTER_SPAWN_FLAGS: its creation flags (a
    // program may ask to leave its job with CREATE_BREAKAWAY_FROM_JOB).
    if (!env("REPORTER_SPAWN").empty()) {
        std::string spawn_ready = env("REPORTER_SPAWN_READY"), spawn_event = env("REPORTER_SPAWN_EVENT");
        std::string exit_code = env("REPORTER_EXIT"), report_path = env("LAUNCH_REPORT");
        std::string own_ready = env("REPORTER_READY_FILE"), own_event = env("REPORTER_WAIT_EVENT");
        DWORD flags = static_cast<DWORD>(std::strtoul(env("REPORTER_SPAWN_FLAGS").c_str(), nullptr, 0));
        auto set = [](const char* name, const std::string& value) {
            SetEnvironmentVariableA(name, value.empty() ? nullptr : value.c_str());
        };
        set("REPORTER_SPAWN", "");
        set("REPORTER_EXIT", "");
        set("LAUNCH_REPORT", "");
        set("REPORTER_READY_FILE", spawn_ready);
        set("REPORTER_WAIT_EVENT", spawn_event);
        char self[MAX_PATH];
        GetModuleFileNameA(nullptr, self, sizeof self);
        STARTUPINFOA si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi;
        DWORD error = 0;
        if (CreateProcessA(self, self, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        } else {
            error = GetLastError();
        }
        field("spawn_error", hex(std::to_string(error)));
        set("REPORTER_READY_FILE", own_ready);
        set("REPORTER_WAIT_EVENT", own_event);
        set("REPORTER_EXIT", exit_code);
        set("LAUNCH_REPORT", report_path);
    }

    std::string event = env("REPORTER_WAIT_EVENT");
    if (!event.empty()) {
        // Held until the test has seen the launcher end.
        HANDLE e = OpenEventA(SYNCHRONIZE, FALSE, event.c_str());
        DWORD w = e ? WaitForSingleObject(e, 15000) : WAIT_FAILED;
        field("waited", hex(w == WAIT_OBJECT_0 ? std::string("signalled") : std::string("failed")));
    }

    field("pid", hex(std::to_string(GetCurrentProcessId())));
    field("command_line", hex(GetCommandLineA()));
    char module[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, module, sizeof module);
    field("module", hex(module, n));
    // The same two as the system holds them, in UTF-8: text that no ANSI
    // code page can hold.
    field("command_line_w", hex(utf8(GetCommandLineW(), lstrlenW(GetCommandLineW()))));
    WCHAR module_w[MAX_PATH * 2];
    n = GetModuleFileNameW(nullptr, module_w, MAX_PATH * 2);
    field("module_w", hex(utf8(module_w, static_cast<int>(n))));
    char dir[MAX_PATH * 2];
    n = GetCurrentDirectoryA(sizeof dir, dir);
    field("directory", hex(dir, n));

    // Whether it has a console at all, and whether that console has a window.
    HANDLE con = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    field("console", hex(con != INVALID_HANDLE_VALUE ? "y" : "n"));
    if (con != INVALID_HANDLE_VALUE) CloseHandle(con);
    field("console_window", hex(GetConsoleWindow() ? "y" : "n"));
    // What the C runtime took for descriptors 0 to 2: the file type behind
    // each ("-" for none) and whether it is a console that works here.
    std::string crt_types, crt_consoles;
    for (int fd = 0; fd < 3; fd++) {
        HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
        bool none = h == INVALID_HANDLE_VALUE || h == reinterpret_cast<HANDLE>(-2) || h == nullptr;
        DWORD mode;
        crt_types += none ? '-' : static_cast<char>('0' + (GetFileType(h) & 0xF));
        crt_consoles += !none && GetConsoleMode(h, &mode) ? 'y' : 'n';
    }
    field("crt_types", hex(crt_types));
    field("crt_consoles", hex(crt_consoles));

    STARTUPINFOA si;
    GetStartupInfoA(&si);
    field("block", si.lpReserved2 ? hex(si.lpReserved2, si.cbReserved2) : std::string());
    if (si.lpReserved2 && si.cbReserved2 >= 4) {
        // The file type behind each handle the block lists, read with this
        // program's own pointer width as its C runtime reads it: proof that
        // the handle was really inherited, not only its number.
        int count;
        std::memcpy(&count, si.lpReserved2, 4);
        const int width = sizeof(HANDLE);
        std::string types;
        for (int i = 0; i < count && 4 + count + width * (i + 1) <= si.cbReserved2; i++) {
            HANDLE h;
            std::memcpy(&h, si.lpReserved2 + 4 + count + width * i, width);
            DWORD type = h == INVALID_HANDLE_VALUE ? 0xFF : GetFileType(h);
            types += static_cast<char>(type & 0xFF);
        }
        field("types", hex(types));
    }

    std::string fds = env("REPORTER_FDS");
    std::string written;
    for (const char* p = fds.c_str(); *p;) {
        int fd = std::atoi(p);
        std::string line = "reporter fd " + std::to_string(fd) + "\n";
        int w = _write(fd, line.data(), static_cast<unsigned>(line.size()));
        written += w == static_cast<int>(line.size()) ? 'y' : 'n';
        while (*p && *p != ',') p++;
        if (*p == ',') p++;
    }
    field("fds_written", hex(written));

    // Bytes for a pipe on standard output, as a program's output.
    std::string output = env("REPORTER_OUTPUT");
    if (!output.empty()) {
        std::string bytes;
        for (unsigned long i = 0, n = std::strtoul(output.c_str(), nullptr, 10); i < n; i++)
            bytes += static_cast<char>('a' + i % 26);
        DWORD done;
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    }
    std::string sleep_ms = env("REPORTER_SLEEP");
    if (!sleep_ms.empty()) Sleep(std::strtoul(sleep_ms.c_str(), nullptr, 10));

    std::string path = env("LAUNCH_REPORT");
    if (path.empty()) return 3;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return 4;
    DWORD done;
    WriteFile(f, report.data(), static_cast<DWORD>(report.size()), &done, nullptr);
    CloseHandle(f);
    // All 32 bits: 0xC0000005 stays 0xC0000005.
    std::string code = env("REPORTER_EXIT");
    return code.empty() ? 0 : static_cast<int>(std::strtoul(code.c_str(), nullptr, 0));
}
