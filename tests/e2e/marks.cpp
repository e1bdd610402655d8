// The mark a check leaves in each folder it makes, by which it knows the
// folders it may remove (rig.h).
#include "rig.h"

#include <cstring>
#include <set>

#include "own_folder.h"

const wchar_t k_owner_name[] = L"launch-check-owner.txt";
bool is_made_list(const std::wstring& name);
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

// Whether `dir` holds its mark (and its list of names made) and nothing
// else.
bool holds_only_its_mark(const std::wstring& dir) {
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((dir + L"\\*").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool only = true;
    do {
        std::wstring name = f.cFileName;
        if (name != L"." && name != L".." && name != k_owner_name && !is_made_list(name)) only = false;
    } while (only && FindNextFileW(h, &f));
    FindClose(h);
    return only;
}

bool remove_marked_empty_folder(const std::wstring& dir) {
    // A folder that still holds anything (a file in use) keeps its mark:
    // taken away for a moment, a run killed then would leave a folder that
    // no later run takes for its own.
    if (!holds_only_its_mark(dir)) return false;
    remove_made_lists(dir);
    DeleteFileW((dir + L"\\" + k_owner_name).c_str());
    if (RemoveDirectoryW(dir.c_str())) return true;
    mark_as_own(dir);
    return false;
}

// ---- the names a run makes --------------------------------------------------

// One list a process, "launch-check-made-PID.txt": each adds to its own
// (the workers side by side too), as no platform is asked to keep lines
// that several processes add to one file apart.
const wchar_t k_made_list_start[] = L"launch-check-made-";

bool is_made_list(const std::wstring& name) {
    const size_t n = sizeof k_made_list_start / sizeof k_made_list_start[0] - 1;
    return name.size() > n + 4 && name.compare(0, n, k_made_list_start) == 0 &&
           name.compare(name.size() - 4, 4, L".txt") == 0;
}

// The lists in `dir`, by name.
std::vector<std::wstring> made_lists(const std::wstring& dir) {
    std::vector<std::wstring> lists;
    WIN32_FIND_DATAW f;
    HANDLE h = FindFirstFileW((dir + L"\\" + k_made_list_start + L"*.txt").c_str(), &f);
    if (h == INVALID_HANDLE_VALUE) return lists;
    do {
        if (!(f.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) && is_made_list(f.cFileName))
            lists.push_back(f.cFileName);
    } while (FindNextFileW(h, &f));
    FindClose(h);
    return lists;
}

void remove_made_lists(const std::wstring& dir) {
    for (const std::wstring& name : made_lists(dir)) DeleteFileW((dir + L"\\" + name).c_str());
}

namespace {

std::wstring g_made_root;               // the work folder, folded, with "\\"
std::wstring g_made_work;               // and as given
HANDLE g_made_list = INVALID_HANDLE_VALUE;  // its list, open to add to

std::wstring folded(const std::wstring& s) {
    std::wstring out = s;
    for (WCHAR& ch : out)
        if (ch == L'/') ch = L'\\';
    if (!out.empty())
        LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, out.data(), static_cast<int>(out.size()), &out[0],
                     static_cast<int>(out.size()));
    return out;
}

}  // namespace

void keep_made_list(const std::string& work) {
    g_made_work = to_wide(work);
    g_made_root = folded(g_made_work) + L"\\";
    g_made_list = CreateFileW((to_wide(work) + L"\\" + k_made_list_start + std::to_wstring(GetCurrentProcessId()) +
                               L".txt").c_str(),
                              FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

void close_made_list() {
    if (g_made_list != INVALID_HANDLE_VALUE) CloseHandle(g_made_list);
    g_made_list = INVALID_HANDLE_VALUE;
}

std::wstring made_list_folder() { return g_made_list == INVALID_HANDLE_VALUE ? L"" : g_made_work; }

void note_made_w(const std::wstring& path) {
    if (g_made_list == INVALID_HANDLE_VALUE) return;
    std::wstring key = folded(path);
    if (key.compare(0, 4, L"\\\\?\\") == 0) key = key.substr(4);
    if (key.size() <= g_made_root.size() || key.compare(0, g_made_root.size(), g_made_root) != 0) return;
    std::string line = from_wide(key.substr(g_made_root.size())) + "\n";
    DWORD done;
    WriteFile(g_made_list, line.data(), static_cast<DWORD>(line.size()), &done, nullptr);
}

void note_made(const std::string& ansi_path) {
    if (g_made_list == INVALID_HANDLE_VALUE) return;
    int n = MultiByteToWideChar(CP_ACP, 0, ansi_path.data(), static_cast<int>(ansi_path.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi_path.data(), static_cast<int>(ansi_path.size()), &w[0], n);
    note_made_w(w);
}

void note_made_u(const std::string& utf8_path) { note_made_w(to_wide(utf8_path)); }

namespace {

struct made_walk {
    std::set<std::wstring> made;  // folded paths below the folder walked
    std::wstring below;           // the folder walked's own path below the work folder, with "\"
    std::vector<std::string>* not_made;
    std::vector<std::string>* in_use;
};

name_kind kind_of(const WCHAR* rel, void* ctx) {
    made_walk* m = static_cast<made_walk*>(ctx);
    std::wstring key = folded(m->below + rel);
    if (key == folded(k_owner_name) || (m->below.empty() && is_made_list(rel))) return MADE_KEPT;
    return m->made.count(key) ? MADE : NOT_MADE;
}

void left_of(const WCHAR* path, name_kind kind, name_removal why, void* ctx) {
    made_walk* m = static_cast<made_walk*>(ctx);
    std::wstring p = path;
    if (p.compare(0, 4, L"\\\\?\\") == 0) p = p.substr(4);
    (kind == NOT_MADE || why == NAME_IS_A_LINK ? m->not_made : m->in_use)->push_back(from_wide(p));
}

}  // namespace

size_t remove_made(const std::wstring& work, const std::wstring& below, std::vector<std::string>* not_made,
                   std::vector<std::string>* in_use) {
    made_walk m;
    m.below = below.empty() ? L"" : below + L"\\";
    m.not_made = not_made;
    m.in_use = in_use;
    for (const std::wstring& name : made_lists(work)) {
        std::string list;
        HANDLE f = CreateFileW((work + L"\\" + name).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (f == INVALID_HANDLE_VALUE) continue;
        char buf[4096];
        DWORD n;
        while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) list.append(buf, n);
        CloseHandle(f);
        for (size_t at = 0, end; (end = list.find('\n', at)) != std::string::npos; at = end + 1)
            m.made.insert(folded(to_wide(list.substr(at, end - at))));
    }
    std::wstring dir = below.empty() ? work : work + L"\\" + below;
    WCHAR final_path[1024];
    size_t before = not_made->size() + in_use->size();
    HANDLE h = open_own_folder(dir.c_str(), final_path);
    if (h == INVALID_HANDLE_VALUE) {
        in_use->push_back(from_wide(dir));
        return 1;
    }
    own_walk w = {kind_of, left_of, &m};
    // A folder below the work folder goes too, once empty, through the
    // handle it was listed by.
    if (empty_own_folder(h, dir.c_str(), final_path, L"", w) || below.empty())
        CloseHandle(h);
    else if (remove_open_name(h) != NAME_REMOVED)
        in_use->push_back(from_wide(dir));
    return not_made->size() + in_use->size() - before;
}

bool remove_own_work_folder(const std::wstring& dir, int wait_ms, std::vector<std::string>* not_made,
                            std::vector<std::string>* in_use) {
    for (int waited = 0;; waited += 200) {
        not_made->clear();
        in_use->clear();
        if (!marked_as_own(dir)) return GetFileAttributesW(dir.c_str()) == INVALID_FILE_ATTRIBUTES;
        remove_made(dir, L"", not_made, in_use);
        if (not_made->empty() && in_use->empty()) {
            if (remove_marked_empty_folder(dir)) return true;
            in_use->push_back(from_wide(dir.compare(0, 4, L"\\\\?\\") == 0 ? dir.substr(4) : dir));
        }
        // What no run made stays however long this waits.
        if (in_use->empty() || waited >= wait_ms) return false;
        Sleep(200);
    }
}
