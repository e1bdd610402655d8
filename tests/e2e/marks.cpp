// The mark a check leaves in each folder it makes, by which it knows the
// folders it may remove (rig.h).
#include "rig.h"

#include <cstring>

const wchar_t k_owner_name[] = L"launch-check-owner.txt";
const char k_owner_text[] = "Made by the launchers' check kit (check.exe); it removes this folder.\r\n";
std::wstring g_outside_folder;

bool is_link(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

HANDLE hold_mark(const std::wstring& dir) {
    HANDLE f = CreateFileW((dir + L"\\" + k_owner_name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return nullptr;
    DWORD done;
    WriteFile(f, k_owner_text, sizeof k_owner_text - 1, &done, nullptr);
    return f;
}

void mark_as_own(const std::wstring& dir) {
    if (HANDLE f = hold_mark(dir)) CloseHandle(f);
}

bool marked_as_own(const std::wstring& dir) {
    if (is_link(GetFileAttributesW(dir.c_str()))) return false;
    HANDLE f = CreateFileW((dir + L"\\" + k_owner_name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    char got[sizeof k_owner_text + 8];
    DWORD n = 0;
    bool read = ReadFile(f, got, sizeof got, &n, nullptr);
    CloseHandle(f);
    return read && n == sizeof k_owner_text - 1 && std::memcmp(got, k_owner_text, n) == 0;
}

// Whether `dir` holds its mark and nothing else.
bool holds_only_its_mark(const std::wstring& dir) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool only = true;
    do {
        std::wstring name = f.cFileName;
        if (name != L"." && name != L".." && name != k_owner_name) only = false;
    } while (only && FindNextFileW(h, &f));
    FindClose(h);
    return only;
}

bool remove_marked_empty_folder(const std::wstring& dir) {
    // A folder that still holds anything (a file in use) keeps its mark:
    // taken away for a moment, a run killed then would leave a folder that
    // no later run takes for its own.
    if (!holds_only_its_mark(dir)) return false;
    DeleteFileW((dir + L"\\" + k_owner_name).c_str());
    SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (RemoveDirectoryW(dir.c_str())) return true;
    mark_as_own(dir);
    return false;
}
