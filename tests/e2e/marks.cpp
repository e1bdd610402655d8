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

bool remove_marked_empty_folder(const std::wstring& dir) {
    DeleteFileW((dir + L"\\" + k_owner_name).c_str());
    SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (RemoveDirectoryW(dir.c_str())) return true;
    mark_as_own(dir);
    return false;
}
