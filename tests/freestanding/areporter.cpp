// areporter.exe: the child of the freestanding group, for systems where no
// C runtime can be built (ARM64 here). It writes what it received to the
// file LAUNCH_REPORT, one "name hex-bytes" line each: its command line,
// module, current directory and the handle block of its start-up
// information. It then writes "areporter out\n" through slot 1 of that
// block (standard output when there is none), creates REPORTER_READY with
// its process id, sleeps REPORTER_SLEEP ms and ends with REPORTER_STATUS.
// With REPORTER_STD set it is a program that reads no block, as Go, Rust
// and .NET programs are: it takes its standard handles from GetStdHandle
// alone, reports whether its start-up information carried them, their
// file types, which are consoles and what it read
// from standard input (a file, a pipe or a device that is no console, to
// its end), and writes "areporter stdout\r\n" and "areporter stderr\r\n"
// through them.
// The entry files call launch_process(): here it is the reporter's body.
#include <windows.h>

#include "launcher/startup.h"

namespace {

struct out_buffer {
    char bytes[8192];
    DWORD used;
};

void put(out_buffer* b, const char* text, DWORD n) {
    for (DWORD i = 0; i < n && b->used < sizeof b->bytes; i++) b->bytes[b->used++] = text[i];
}

void put_text(out_buffer* b, const char* text) { put(b, text, static_cast<DWORD>(lstrlenA(text))); }

void put_field(out_buffer* b, const char* name, const void* data, DWORD n) {
    static const char digits[] = "0123456789abcdef";
    put_text(b, name);
    put_text(b, " ");
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (DWORD i = 0; i < n; i++) {
        char pair[2] = {digits[p[i] >> 4], digits[p[i] & 15]};
        put(b, pair, 2);
    }
    put_text(b, "\n");
}

DWORD number_from_env(const char* name, DWORD otherwise) {
    char text[16];
    DWORD n = GetEnvironmentVariableA(name, text, sizeof text);
    if (n == 0 || n >= sizeof text) return otherwise;
    DWORD v = 0;
    for (DWORD i = 0; i < n; i++) v = v * 10 + static_cast<DWORD>(text[i] - '0');
    return v;
}

void write_file(const char* path, const char* bytes, DWORD n) {
    HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return;
    DWORD done;
    WriteFile(f, bytes, n, &done, nullptr);
    CloseHandle(f);
}

// Slot 1 of the block, read with this program's own handle width.
HANDLE slot_one(const STARTUPINFOA& si) {
    if (si.cbReserved2 < 4 || !si.lpReserved2) return nullptr;
    const BYTE* p = si.lpReserved2;
    DWORD count = p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24;
    if (count < 2 || si.cbReserved2 < 4 + count + count * sizeof(HANDLE)) return nullptr;
    HANDLE h;
    const BYTE* at = p + 4 + count + sizeof(HANDLE);
    BYTE* to = reinterpret_cast<BYTE*>(&h);
    for (unsigned i = 0; i < sizeof h; i++) to[i] = at[i];
    return h;
}

// What GetStdHandle gives: each handle's file type as a digit (0 to 3, "n"
// for a null or invalid handle), "y" or "n" for a console, and the bytes
// read from standard input.
void report_std_handles(out_buffer* report) {
    static const DWORD k_which[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    char types[3], consoles[3];
    for (int i = 0; i < 3; i++) {
        HANDLE h = GetStdHandle(k_which[i]);
        bool none = !h || h == INVALID_HANDLE_VALUE;
        DWORD mode;
        types[i] = none ? 'n' : static_cast<char>('0' + (GetFileType(h) & 3));
        consoles[i] = !none && GetConsoleMode(h, &mode) ? 'y' : 'n';
    }
    STARTUPINFOA si;
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    const char* given = si.dwFlags & STARTF_USESTDHANDLES ? "y" : "n";
    put_field(report, "std_given", given, 1);
    put_field(report, "std_types", types, 3);
    put_field(report, "std_consoles", consoles, 3);
    static char input[1024];
    DWORD got = 0;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    // A console's input would wait for a key: only other handles are read.
    if (types[0] != 'n' && consoles[0] == 'n') {
        DWORD n;
        while (got < sizeof input && ReadFile(in, input + got, sizeof input - got, &n, nullptr) && n) got += n;
    }
    put_field(report, "stdin", input, got);
}

}  // namespace

void launch_process() {
    // Static: a frame over 4 KB would need __chkstk, which nothing here provides.
    static out_buffer report;
    report.used = 0;
    const char* line = GetCommandLineA();
    put_field(&report, "command_line", line, static_cast<DWORD>(lstrlenA(line)));
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    put_field(&report, "module", path, n);
    n = GetCurrentDirectoryA(sizeof path, path);
    put_field(&report, "directory", path, n);
    STARTUPINFOA si;
    si.cb = sizeof si;
    GetStartupInfoA(&si);
    put_field(&report, "block", si.lpReserved2, si.lpReserved2 ? si.cbReserved2 : 0);
    char flag[4];
    bool std_only = GetEnvironmentVariableA("REPORTER_STD", flag, sizeof flag) != 0;
    if (std_only) report_std_handles(&report);
    char report_path[MAX_PATH];
    if (GetEnvironmentVariableA("LAUNCH_REPORT", report_path, sizeof report_path))
        write_file(report_path, report.bytes, report.used);

    DWORD done;
    if (std_only) {
        WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "areporter stdout\r\n", 18, &done, nullptr);
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), "areporter stderr\r\n", 18, &done, nullptr);
    } else {
        HANDLE out = slot_one(si);
        if (!out || out == INVALID_HANDLE_VALUE) out = GetStdHandle(STD_OUTPUT_HANDLE);
        WriteFile(out, "areporter out\n", 14, &done, nullptr);
    }

    char ready[MAX_PATH];
    if (GetEnvironmentVariableA("REPORTER_READY", ready, sizeof ready)) {
        DWORD id = GetCurrentProcessId();
        char digits[12], pid[12];
        int k = 0;
        DWORD n_pid = 0;
        do digits[k++] = static_cast<char>('0' + id % 10); while (id /= 10);
        while (k) pid[n_pid++] = digits[--k];
        write_file(ready, pid, n_pid);
    }
    Sleep(number_from_env("REPORTER_SLEEP", 0));
    ExitProcess(number_from_env("REPORTER_STATUS", 0));
}
