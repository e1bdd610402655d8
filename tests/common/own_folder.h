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

// The descriptor a folder of the check's own is made with, in `sd` and
// the caller's `acl_bytes` (256 bytes): an access list protected from what
// its parent passes on, holding one entry: all access for this user,
// passed on to every file and folder made below it. False when it cannot
// be built.
inline bool build_own_folder_descriptor(SECURITY_DESCRIPTOR* sd, BYTE* acl_bytes, PSID sid) {
    ACL* acl = reinterpret_cast<ACL*>(acl_bytes);
    return sid && InitializeAcl(acl, 256, ACL_REVISION) &&
           AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS,
                                 sid) &&
           InitializeSecurityDescriptor(sd, SECURITY_DESCRIPTOR_REVISION) &&
           SetSecurityDescriptorDacl(sd, TRUE, acl, FALSE) &&
           SetSecurityDescriptorControl(sd, SE_DACL_PROTECTED, SE_DACL_PROTECTED);
}

// Makes `path` a new folder with that descriptor. False when it cannot be
// made, and when something of that name was there already: a folder
// another user made first is never taken over.
inline bool make_own_folder(const WCHAR* path) {
    alignas(8) BYTE user[256];
    alignas(8) BYTE acl_bytes[256];
    SECURITY_DESCRIPTOR sd;
    if (!build_own_folder_descriptor(&sd, acl_bytes, own_user(user, sizeof user))) return false;
    SECURITY_ATTRIBUTES sa = {sizeof sa, &sd, FALSE};
    return CreateDirectoryW(path, &sa) != 0;
}

// An access list in short words, into `out` (at least 200 bytes):
// "protected" or "inherits", then each entry as "; allow|deny|other
// user|system|other all|some", with what it passes on: " (files,
// folders)", " (files)" or " (folders)".
inline const char* describe_access(SECURITY_DESCRIPTOR_CONTROL control, BOOL present, ACL* acl, PSID sid,
                                   char* out) {
    if (!present || !acl) {
        lstrcpyA(out, "no list: all access for everyone");
        return out;
    }
    lstrcpyA(out, control & SE_DACL_PROTECTED ? "protected" : "inherits");
    for (DWORD i = 0; i < acl->AceCount && lstrlenA(out) < 150; i++) {
        void* ace = nullptr;
        if (!GetAce(acl, i, &ace)) break;
        ACCESS_ALLOWED_ACE* a = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        bool known = a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE || a->Header.AceType == ACCESS_DENIED_ACE_TYPE;
        lstrcatA(out, a->Header.AceType == ACCESS_ALLOWED_ACE_TYPE  ? "; allow"
                      : a->Header.AceType == ACCESS_DENIED_ACE_TYPE ? "; deny"
                                                                    : "; other");
        if (!known) continue;
        PSID who = reinterpret_cast<PSID>(&a->SidStart);
        lstrcatA(out, EqualSid(who, sid)                          ? " user"
                      : IsWellKnownSid(who, WinLocalSystemSid) ? " system"
                                                               : " other");
        lstrcatA(out, (a->Mask & FILE_ALL_ACCESS) == FILE_ALL_ACCESS ? " all" : " some");
        BYTE on = a->Header.AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        lstrcatA(out, on == (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) ? " (files, folders)"
                      : on == OBJECT_INHERIT_ACE                          ? " (files)"
                      : on == CONTAINER_INHERIT_ACE                       ? " (folders)"
                                                                          : "");
    }
    return out;
}

// The list a folder of the check's own is made with, as built, not read
// back: what make_own_folder asks of the system, which no platform that
// keeps no list (Wine) can show.
inline const char* describe_own_folder_descriptor(char* out) {
    alignas(8) BYTE user[256];
    alignas(8) BYTE acl_bytes[256];
    SECURITY_DESCRIPTOR sd;
    PSID sid = own_user(user, sizeof user);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    BOOL present = FALSE, defaulted = FALSE;
    ACL* acl = nullptr;
    if (!build_own_folder_descriptor(&sd, acl_bytes, sid) || !GetSecurityDescriptorControl(&sd, &control, &revision) ||
        !GetSecurityDescriptorDacl(&sd, &present, &acl, &defaulted)) {
        lstrcpyA(out, "cannot be built");
        return out;
    }
    return describe_access(control, present, acl, sid, out);
}
constexpr const char* k_own_folder_as_made = "protected; allow user all (files, folders)";

// The access list of the folder `path`, read back, in the same words.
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
    return describe_access(control, present, acl, sid, out);
}

// What the platforms give back for a folder make_own_folder made, on
// Windows and under Wine (8 and 10 alike). Wine keeps no access list of a
// file: it sets the Unix mode from the list and reads back a list made
// from the mode, which always allows the system all, and everyone some
// unless the mode's bits for others are clear (a folder made without a
// list reads "...; allow other some (files, folders)" too).
constexpr const char* k_own_folder_on_windows = k_own_folder_as_made;
constexpr const char* k_own_folder_under_wine =
    "inherits; allow system all (files, folders); allow user all (files, folders)";

inline bool under_wine() { return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr; }

// Whether the folder `path` is, as far as the system can say, one the
// check made: this user owns it and its list reads back as a folder
// make_own_folder made does here. A marked folder that is not (another
// user made it, or its list lets others in) is never entered: another user
// could change what is in it while it is walked. Otherwise `why` (200
// bytes) says what it is.
inline bool folder_is_own(const WCHAR* path, char* why) {
    alignas(8) static BYTE sd_bytes[4096];
    alignas(8) BYTE user[256];
    DWORD n = 0;
    PSID sid = own_user(user, sizeof user), owner = nullptr;
    BOOL defaulted = FALSE;
    if (!sid || !GetFileSecurityW(path, OWNER_SECURITY_INFORMATION, sd_bytes, sizeof sd_bytes, &n) ||
        !GetSecurityDescriptorOwner(sd_bytes, &owner, &defaulted) || !owner || !EqualSid(owner, sid)) {
        lstrcpyA(why, "not owned by this user");
        return false;
    }
    describe_folder_access(path, why);
    return lstrcmpA(why, under_wine() ? k_own_folder_under_wine : k_own_folder_on_windows) == 0;
}

// ---- removing a name of a folder the check made ----------------------------

// What removing one name came to.
enum name_removal {
    NAME_REMOVED,
    NAME_IS_A_LINK,  // a link, or a name the platform resolves elsewhere: it stays
    NAME_STAYS,      // in use, or it cannot be opened or removed: it stays, for now
};

// The path the system gives the open name `h` on its volume (without the
// drive), into `out` (`units` long); false when it does not fit.
// (GetFinalPathNameByHandleW would say the same, but Wine fails it from
// 260 units on, which the cases' deepest names pass.)
inline bool path_on_volume_of(HANDLE h, WCHAR* out, DWORD units) {
    alignas(8) static BYTE info[sizeof(FILE_NAME_INFO) + 1024 * sizeof(WCHAR)];
    FILE_NAME_INFO* name = reinterpret_cast<FILE_NAME_INFO*>(info);
    if (!GetFileInformationByHandleEx(h, FileNameInfo, info, sizeof info)) return false;
    DWORD n = name->FileNameLength / sizeof(WCHAR);
    if (n >= units || n >= 1024) return false;
    for (DWORD i = 0; i < n; i++) out[i] = name->FileName[i];
    out[n] = 0;
    return true;
}

// Opens the name `path` itself, never what it points at where the
// platform can tell, with DELETE: it is removed through the same handle
// that was asked what it is (and a folder listed through it).
inline HANDLE open_name_itself(const WCHAR* path) {
    return CreateFileW(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the open name `h` is itself `name` of the folder whose path on
// its volume is `folder_final` (null: its own path is not asked): no reparse
// point (a link, a junction), and the system gives the handle the path it
// was opened by. Wine 8 shows a Unix symbolic link to a file as the file,
// follows it whatever the flags (deleting through it deletes the target),
// but gives the handle the target's path. `folder` is set for a folder.
inline bool is_the_name_itself(HANDLE h, const WCHAR* folder_final, const WCHAR* name, bool* folder) {
    static WCHAR got[1024], want[1024];
    FILE_ATTRIBUTE_TAG_INFO tag;
    if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag) ||
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return false;
    *folder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!folder_final) return true;
    if (lstrlenW(folder_final) + 1 + lstrlenW(name) + 1 > 1024 || !path_on_volume_of(h, got, 1024)) return false;
    lstrcpyW(want, folder_final);
    lstrcatW(want, L"\\");
    lstrcatW(want, name);
    return CompareStringOrdinal(got, -1, want, -1, TRUE) == CSTR_EQUAL;
}

// Removes the open name `h` (a file, or a folder emptied first) through
// its handle, and closes it. A read-only file's attribute is cleared
// first, through the handle, and only for a file that has no other name:
// through another name (a hard link a user made) the change would reach
// the user's own file, which then stays, as does its name here.
inline name_removal remove_open_name(HANDLE h) {
    BY_HANDLE_FILE_INFORMATION info;
    bool ok = GetFileInformationByHandle(h, &info) != 0;
    if (ok && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        ok = info.nNumberOfLinks == 1;
        if (ok) {
            static FILE_BASIC_INFO basic;  // zero times: left as they are
            DWORD rest = info.dwFileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
            basic.FileAttributes = rest ? rest : FILE_ATTRIBUTE_NORMAL;
            ok = SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic) != 0;
        }
    }
    static FILE_DISPOSITION_INFO gone;
    gone.DeleteFile = TRUE;
    ok = ok && SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    CloseHandle(h);
    return ok ? NAME_REMOVED : NAME_STAYS;
}

// What a walk of a folder the check made asks of its caller and tells it.
enum name_kind {
    NOT_MADE,   // no run of the check makes this name: it stays, and is said
    MADE,       // a run of the check makes it: it is removed
    MADE_KEPT,  // the check's own, removed by the caller once the rest is gone
};
struct own_walk {
    // What the name `rel` is: its path below the folder walked, with "\".
    name_kind (*kind)(const WCHAR* rel, void* ctx);
    // A name that stays: not made by the check, a link (NAME_IS_A_LINK),
    // or in use (NAME_STAYS).
    void (*left)(const WCHAR* path, name_kind kind, name_removal why, void* ctx);
    void* ctx;
};

// Opens the folder `dir` itself, with its path on its volume into `out` (1024
// units); INVALID_HANDLE_VALUE when it is no folder, or a link.
inline HANDLE open_own_folder(const WCHAR* dir, WCHAR* out) {
    HANDLE h = open_name_itself(dir);
    if (h == INVALID_HANDLE_VALUE) return h;
    bool folder = false;
    if (is_the_name_itself(h, nullptr, nullptr, &folder) && folder && path_on_volume_of(h, out, 1024)) return h;
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
}

// Removes what a run of the check made in the open folder `dir_h`: `dir`
// by name, `dir_final` its path on its volume and `rel` its path below the folder
// walked ("" for that folder itself). It is listed through its handle,
// and each name is removed through a handle of that name itself, a folder
// once emptied. What it leaves is said to `w.left`; the folders that hold
// it stay. How many names it left.
inline DWORD empty_own_folder(HANDLE dir_h, const WCHAR* dir, const WCHAR* dir_final, const WCHAR* rel,
                              const own_walk& w) {
    // Off the stack: a walk goes as deep as the cases' folders.
    const DWORD list_bytes = 16384;
    BYTE* block = static_cast<BYTE*>(HeapAlloc(GetProcessHeap(), 0, list_bytes + 4 * 1024 * sizeof(WCHAR)));
    if (!block) return 1;
    BYTE* list = block;
    WCHAR* path = reinterpret_cast<WCHAR*>(block + list_bytes);
    WCHAR* final_path = path + 1024;
    WCHAR* sub_rel = path + 2048;
    WCHAR* name = path + 3072;
    DWORD left = 0;
    int n = lstrlenW(dir), nf = lstrlenW(dir_final), nr = lstrlenW(rel);
    for (FILE_INFO_BY_HANDLE_CLASS next = FileIdBothDirectoryRestartInfo;
         GetFileInformationByHandleEx(dir_h, next, list, list_bytes); next = FileIdBothDirectoryInfo) {
        for (BYTE* at = list;;) {
            FILE_ID_BOTH_DIR_INFO* e = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(at);
            DWORD m = e->FileNameLength / sizeof(WCHAR);
            at += e->NextEntryOffset;
            bool dots = (m == 1 && e->FileName[0] == L'.') || (m == 2 && e->FileName[0] == L'.' && e->FileName[1] == L'.');
            if (!dots && (n + 1 + m >= 1024 || nf + 1 + m >= 1024 || nr + 1 + m >= 1024)) {
                left++;
            } else if (!dots) {
                for (DWORD i = 0; i < m; i++) name[i] = e->FileName[i];
                name[m] = 0;
                lstrcpyW(path, dir);
                lstrcatW(path, L"\\");
                lstrcatW(path, name);
                lstrcpyW(sub_rel, rel);
                if (nr) lstrcatW(sub_rel, L"\\");
                lstrcatW(sub_rel, name);
                name_kind kind = w.kind(sub_rel, w.ctx);
                HANDLE h = kind == MADE ? open_name_itself(path) : INVALID_HANDLE_VALUE;
                bool folder = false;
                name_removal why = NAME_STAYS;
                if (kind == MADE_KEPT) {
                    why = NAME_REMOVED;  // the caller's
                } else if (h != INVALID_HANDLE_VALUE && !is_the_name_itself(h, dir_final, name, &folder)) {
                    CloseHandle(h);
                    why = NAME_IS_A_LINK;
                } else if (h != INVALID_HANDLE_VALUE) {
                    DWORD below = 0;
                    if (folder) {
                        lstrcpyW(final_path, dir_final);
                        lstrcatW(final_path, L"\\");
                        lstrcatW(final_path, name);
                        below = empty_own_folder(h, path, final_path, sub_rel, w);
                    }
                    if (below) {
                        CloseHandle(h);
                        left += below;
                        why = NAME_REMOVED;  // what it holds was said
                    } else {
                        why = remove_open_name(h);
                    }
                }
                if (why != NAME_REMOVED) {
                    w.left(path, kind, why, w.ctx);
                    left++;
                }
            }
            if (!e->NextEntryOffset) break;
        }
    }
    HeapFree(GetProcessHeap(), 0, block);
    return left;
}

// What both checks say of what they removed and left, each line followed
// by its paths, each whole on a line of its own.
constexpr const char* k_said_left_not_made =
    "check: left what no run of the check makes, and the folders that hold it:";
constexpr const char* k_said_not_own = "check: left a folder marked as an earlier run's, which is not this user's own";
constexpr const char* k_said_removed_earlier = "check: removed what an earlier run that was stopped left in";
constexpr const char* k_said_not_all_removed = "check: could not remove all that an earlier run that was stopped left in";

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
