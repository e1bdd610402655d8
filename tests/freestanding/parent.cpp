// aparent.exe: the parent of the freestanding group. It starts the launcher
// PARENT_LAUNCHER with the exact command line PARENT_LINE in PARENT_DIR,
// its standard output and error going to the files PARENT_OUT and
// PARENT_ERR (standard input: NUL), with PATH set to PARENT_PATH when that
// is given, and writes "status N" for the launcher's exit status to
// PARENT_RESULT. With PARENT_STOP (the reporter's ready file) it ends the
// launcher once the child is ready and adds "child_ended yes" or "no": did
// the child end within 2 s? With PARENT_WAIT_FOR it waits, after the
// launcher has ended, for that file (the child's ready file).
// The entry files call launch_process(): here it is the parent's body.
#include <windows.h>

#include "launcher/startup.h"

namespace {

bool env(const char* name, char* value, DWORD size) {
    DWORD n = GetEnvironmentVariableA(name, value, size);
    return n != 0 && n < size;
}

HANDLE open_for_child(const char* path, bool write) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path, write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                       write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Waits up to `ms` for a file with something in it; its first bytes as a number.
bool wait_for_file(const char* path, DWORD ms, DWORD* number) {
    for (DWORD waited = 0; waited <= ms; waited += 50) {
        HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        if (f != INVALID_HANDLE_VALUE) {
            char text[16];
            DWORD n = 0;
            ReadFile(f, text, sizeof text, &n, nullptr);
            CloseHandle(f);
            if (n) {
                *number = 0;
                for (DWORD i = 0; i < n && text[i] >= '0' && text[i] <= '9'; i++) *number = *number * 10 + (text[i] - '0');
                return true;
            }
        }
        Sleep(50);
    }
    return false;
}

void append_number(char* line, DWORD* used, DWORD v) {
    char digits[12];
    int k = 0;
    do digits[k++] = static_cast<char>('0' + v % 10); while (v /= 10);
    while (k) line[(*used)++] = digits[--k];
}

void append_text(char* line, DWORD* used, const char* text) {
    while (*text) line[(*used)++] = *text++;
}

}  // namespace

void launch_process() {
    static char launcher[MAX_PATH], command[32768], dir[MAX_PATH], out_path[MAX_PATH], err_path[MAX_PATH],
        result_path[MAX_PATH], stop_path[MAX_PATH], wait_path[MAX_PATH], path_value[32768];
    if (!env("PARENT_LAUNCHER", launcher, sizeof launcher) || !env("PARENT_LINE", command, sizeof command) ||
        !env("PARENT_DIR", dir, sizeof dir) || !env("PARENT_OUT", out_path, sizeof out_path) ||
        !env("PARENT_ERR", err_path, sizeof err_path) || !env("PARENT_RESULT", result_path, sizeof result_path))
        ExitProcess(2);
    if (env("PARENT_PATH", path_value, sizeof path_value)) SetEnvironmentVariableA("PATH", path_value);
    bool stop = env("PARENT_STOP", stop_path, sizeof stop_path);
    bool wait_after = env("PARENT_WAIT_FOR", wait_path, sizeof wait_path);

    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = open_for_child("NUL", false);
    si.hStdOutput = open_for_child(out_path, true);
    si.hStdError = open_for_child(err_path, true);
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(launcher, command, nullptr, nullptr, TRUE, 0, nullptr, dir, &si, &pi)) ExitProcess(3);
    CloseHandle(si.hStdInput);
    CloseHandle(si.hStdOutput);
    CloseHandle(si.hStdError);

    char line[128];
    DWORD used = 0;
    const char* child_ended = nullptr;
    if (stop) {
        DWORD pid = 0;
        child_ended = "no";
        if (wait_for_file(stop_path, 120000, &pid)) {
            HANDLE child = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
            TerminateProcess(pi.hProcess, 1);
            if (child) {
                if (WaitForSingleObject(child, 2000) == WAIT_OBJECT_0) child_ended = "yes";
                else TerminateProcess(child, 99);
                CloseHandle(child);
            }
        }
    }
    DWORD status = 0xFFFFFFFF;
    if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &status);
    else TerminateProcess(pi.hProcess, 99);
    DWORD ignored;
    if (wait_after) wait_for_file(wait_path, 120000, &ignored);
    append_text(line, &used, "status ");
    append_number(line, &used, status);
    append_text(line, &used, "\n");
    if (child_ended) {
        append_text(line, &used, "child_ended ");
        append_text(line, &used, child_ended);
        append_text(line, &used, "\n");
    }
    HANDLE f = CreateFileA(result_path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    WriteFile(f, line, used, &ignored, nullptr);
    CloseHandle(f);
    ExitProcess(0);
}
