// A folder that only the user running the check may open, for both checks
// (check.exe and the one without a C runtime): the work folder can be in
// %ProgramData% or a drive's root, where every user may make folders, and
// the cases run programs from it; and the end of what a killed run left
// running from its folder. Win32 calls only, no C runtime.
#pragma once
#include <windows.h>
#include <tlhelp32.h>

// The token's user, into `buf`; null when it cannot be read.
inline PSID own_user(BYTE* buf, DWORD size) {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return nullptr;
    DWORD n = 0;
    BOOL got = GetTokenInformation(token, TokenUser, buf, size, &n);
    CloseHandle(token);
    return got ? reinterpret_cast<TOKEN_USER*>(buf)->User.Sid : nullptr;
}

// Makes `path` a new folder whose access list is protected from what its
// parent passes on and holds one entry: all access for this user, passed
// on to everything made below it. False when it cannot be made, and when
// something of that name was there already: a folder another user made
// first is never taken over.
inline bool make_own_folder(const WCHAR* path) {
    alignas(8) BYTE user[256];
    alignas(8) BYTE acl_bytes[256];
    PSID sid = own_user(user, sizeof user);
    ACL* acl = reinterpret_cast<ACL*>(acl_bytes);
    SECURITY_DESCRIPTOR sd;
    if (!sid || !InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&sd, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&sd, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
        return false;
    SECURITY_ATTRIBUTES sa = {sizeof sa, &sd, FALSE};
    return CreateDirectoryW(path, &sa) != 0;
}

// The folder's access list in short words, into `out` (at least 160
// bytes): "protected" or "inherits", then each entry as "; allow|deny|other
// user|system|other all|some".
inline const char* describe_folder_access(const WCHAR* path, char* out) {
    alignas(8) static BYTE sd_bytes[4096];
    alignas(8) BYTE user[256];
    DWORD n = 0;
    PSID sid = own_user(user, sizeof user);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    if (!sid || !GetFileSecurityW(path, DACL_SECURITY_INFORMATION, sd_bytes, sizeof sd_bytes, &n) ||
        !GetSecurityDescriptorControl(sd_bytes, &control, &revision) ||
        !GetSecurityDescriptorDacl(sd_bytes, &present, &acl, &defaulted)) {
        lstrcpyA(out, "unreadable");
        return out;
    }
    if (!present || !acl) {
        lstrcpyA(out, "no list: all access for everyone");
        return out;
    }
    lstrcpyA(out, control & SE_DACL_PROTECTED ? "protected" : "inherits");
    for (DWORD i = 0; i < acl->AceCount && lstrlenA(out) < 120; i++) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) break;
        ACCESS_ALLOWED_ACE* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        bool known = a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE || a->Header.AceType == ACCESS_DENIED_ACE_TYPE;
        lstrcatA(out, a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE  ? "; allow"
                      : a->Header.AceType == ACCESS_DENIED_ACE_TYPE ? "; deny"
                                                                    : "; other");
        if (known) {
            PSID who = reinterpret_cast<PSID>(&a->SidStart);
            lstrcatA(out, EqualSid(who, sid)                          ? " user"
                          : IsWellKnownSid(who, WinLocalSystemSid) ? " system"
                                                                   : " other");
            lstrcatA(out, (a->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS ? " all" : " some");
        }
    }
    return out;
}

// What the platforms give back for a folder make_own_folder made, on
// Windows and under Wine (8 and 10 alike). Wine keeps no access list of a
// file: it sets the Unix mode from the list and reads back a list made
// from the mode, which always allows the system all, and everyone some
// unless the mode's bits for others are clear (a folder made without a list
// reads "inherits; allow system all; allow user all; allow other some").
constexpr const char* k_own_folder_on_windows = "protected; allow user all";
constexpr const char* k_own_folder_under_wine = "inherits; allow system all; allow user all";

// Removes the file `path` of a folder the check made. A read-only file's
// attribute is cleared first, through a handle of that name, and only
// for a file that has no other name: through another name (a hard link a
// user made) the change would reach the user's own file, which then stays,
// as does its name here.
inline void remove_file_of_own_folder(const WCHAR* path) {
    if (DeleteFileW(path)) return;
    HANDLE h = CreateFileW(path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    bool clear = GetFileInformationByHandle(h, &info) && info.nNumberOfLinks == 1 &&
                 (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) &&
                 !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (clear) {
        static FILE_BASIC_INFO basic;  // zero times: left as they are
        DWORD rest = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
        basic.FileAttributes = rest ? rest : FILE_ATTRIBUTE_NORMAL;
        clear = SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
    }
    CloseHandle(h);
    if (clear) DeleteFileW(path);
}

// Puts the check itself into a job of its own that ends everything in it
// when the check ends, however: killed outright, its one handle to the job
// is closed by the system. Called before the check starts anything, so
// that every program it starts is in that job from its creation (a process
// is born in its parent's jobs), also one created suspended and not yet put
// into the job the check keeps for its launches. The job lets nothing
// break away from it. Where the check cannot join it (a job of its
// caller's that nests none, as before Windows 8), nothing changes.
inline void run_inside_a_job_of_its_own() {
    static JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) return;
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    // Kept open for the check's life, on purpose.
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits) ||
        !AssignProcessToJobObject(job, GetCurrentProcess()))
        CloseHandle(job);
}

// Ends every process whose image lies in `dir` (a killed run's work
// folder): a program the run had created, suspended, but not yet put into
// its job when it was killed (a launcher, a worker of check.exe) stays so
// for ever, holding its files; so may what such a run started that the job
// did not end. Only this user's processes can be opened to be ended.
inline void end_programs_from(const WCHAR* dir) {
    static WCHAR image[MAX_PATH];
    int n = lstrlenW(dir);
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W e;
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(snap, &e); more; more = Process32NextW(snap, &e)) {
        if (e.th32ProcessID == GetCurrentProcessId()) continue;
        HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                               e.th32ProcessID);
        if (!p) continue;
        DWORD size = MAX_PATH;
        if (QueryFullProcessImageNameW(p, 0, image, &size) && static_cast<int>(size) > n + 1 && image[n] == L'\\' &&
            CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, image, n, dir, n) == CSTR_EQUAL) {
            TerminateProcess(p, 1);
            WaitForSingleObject(p, 5000);
        }
        CloseHandle(p);
    }
    CloseHandle(snap);
}
