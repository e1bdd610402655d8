// The platform layer on Windows: each operation is one Win32 call. The only
// file that includes <windows.h>; the process entry point is in entry-*.cpp,
// one per processor family.
#include <windows.h>

#include "platform/platform.h"

// Equal sizes let to_win and from_win carry a handle both ways without losing bits.
static_assert(sizeof(HANDLE) == sizeof(os_handle), "os_handle holds a HANDLE");
static_assert(sizeof(STARTUPINFOA) == OS_STARTUP_INFO_SIZE, "STARTUPINFOA is 68 or 104 bytes");

namespace {

// An all-ones INVALID_HANDLE_VALUE stays all ones through this cast, and null stays 0.
HANDLE to_win(os_handle h) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(h)); }
os_handle from_win(HANDLE h) { return static_cast<os_handle>(reinterpret_cast<uintptr_t>(h)); }

// Indexed by lock number; os_locks_create must succeed before any of these is entered.
CRITICAL_SECTION g_locks[OS_LOCK_COUNT];

}  // namespace

const char* os_command_line() { return GetCommandLineA(); }

// Counts UTF-16 units without the terminator, so "a" followed by one emoji gives 3. A null command
// line gives 0.
size_t os_command_line_units() {
    const WCHAR* w = GetCommandLineW();
    size_t n = 0;
    if (w)
        while (w[n]) n++;
    return n;
}

const uint16_t* os_command_line_w() { return reinterpret_cast<const uint16_t*>(GetCommandLineW()); }

void os_exit_process(uint32_t status) {
    ExitProcess(status);
}

// Read this right after the call that failed, since later Win32 calls on the same thread may
// overwrite it.
os_error os_last_error() { return GetLastError(); }

// Only the pointers are copied, not the text or bytes they point to.
void os_get_startup_info(os_startup_info* out) {
    STARTUPINFOA si;
    GetStartupInfoA(&si);
    out->cb = si.cb;
    out->reserved = si.lpReserved;
    out->desktop = si.lpDesktop;
    out->title = si.lpTitle;
    out->x = si.dwX;
    out->y = si.dwY;
    out->x_size = si.dwXSize;
    out->y_size = si.dwYSize;
    out->x_count_chars = si.dwXCountChars;
    out->y_count_chars = si.dwYCountChars;
    out->fill_attribute = si.dwFillAttribute;
    out->flags = si.dwFlags;
    out->show_window = si.wShowWindow;
    out->reserved2_size = si.cbReserved2;
    out->reserved2 = si.lpReserved2;
    out->std_input = from_win(si.hStdInput);
    out->std_output = from_win(si.hStdOutput);
    out->std_error = from_win(si.hStdError);
}

os_handle os_std_handle(int which) {
    // Indexed directly by which, so it must be 0 (input), 1 (output) or 2 (error).
    static const DWORD k_std[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    return from_win(GetStdHandle(k_std[which]));
}

uint32_t os_file_type(os_handle h) { return GetFileType(to_win(h)); }

int os_is_console(os_handle h) {
    DWORD mode;
    return GetConsoleMode(to_win(h), &mode) ? 1 : 0;
}

int os_handle_inheritable(os_handle h) {
    DWORD flags;
    if (!GetHandleInformation(to_win(h), &flags)) return -1;
    return flags & HANDLE_FLAG_INHERIT ? 1 : 0;
}

os_handle os_inheritable_copy(os_handle h) {
    HANDLE copy;
    HANDLE self = GetCurrentProcess();
    if (!DuplicateHandle(self, to_win(h), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS)) return 0;
    return from_win(copy);
}

int os_console_handles_are_objects() {
    OSVERSIONINFOEXW want;
    unsigned char* p = reinterpret_cast<unsigned char*>(&want);
    for (size_t i = 0; i < sizeof want; i++) p[i] = 0;
    want.dwOSVersionInfoSize = sizeof want;
    want.dwMajorVersion = 6;
    want.dwMinorVersion = 2;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION, mask) ? 1 : 0;
}

// Returns 1 on success and 0 on failure, unlike the 0 and -1 of most calls here. On failure
// created is left untouched; on success the caller owns both handles and closes each with
// os_close_handle.
int os_create_process(const char* application, char* command_line, int inherit_handles,
                      uint32_t creation_flags, const os_startup_info* in, os_process* created) {
    // Starts uninitialized, so each member has to be assigned below; one left out would hand the
    // child stack garbage.
    STARTUPINFOA si;
    si.cb = in->cb;
    si.lpReserved = const_cast<char*>(in->reserved);
    si.lpDesktop = const_cast<char*>(in->desktop);
    si.lpTitle = const_cast<char*>(in->title);
    si.dwX = in->x;
    si.dwY = in->y;
    si.dwXSize = in->x_size;
    si.dwYSize = in->y_size;
    si.dwXCountChars = in->x_count_chars;
    si.dwYCountChars = in->y_count_chars;
    si.dwFillAttribute = in->fill_attribute;
    si.dwFlags = in->flags;
    si.wShowWindow = in->show_window;
    si.cbReserved2 = in->reserved2_size;
    si.lpReserved2 = const_cast<BYTE*>(in->reserved2);
    si.hStdInput = to_win(in->std_input);
    si.hStdOutput = to_win(in->std_output);
    si.hStdError = to_win(in->std_error);
    PROCESS_INFORMATION pi;
    // The null arguments give default security, the parent's environment and its current
    // directory.
    if (!CreateProcessA(application, command_line, nullptr, nullptr, inherit_handles, creation_flags, nullptr,
                        nullptr, &si, &pi))
        return 0;
    created->process = from_win(pi.hProcess);
    created->thread = from_win(pi.hThread);
    return 1;
}

// ResumeThread returns the previous suspend count, so 1 for a thread created suspended is a
// success; only 0xFFFFFFFF means failure.
int os_resume_thread(os_handle thread) { return ResumeThread(to_win(thread)) == static_cast<DWORD>(-1) ? -1 : 0; }

// Termination is only started here; wait with os_wait_for_process before relying on the process
// being gone.
int os_terminate_process(os_handle process, uint32_t status) {
    return TerminateProcess(to_win(process), status) ? 0 : -1;
}

int os_wait_for_process(os_handle process) {
    return WaitForSingleObject(to_win(process), INFINITE) == WAIT_OBJECT_0 ? 0 : -1;
}

// A process still running reports 259 (STILL_ACTIVE), so wait for its end first. On failure status
// is not written.
int os_process_exit_code(os_handle process, uint32_t* status) {
    DWORD code;
    if (!GetExitCodeProcess(to_win(process), &code)) return -1;
    *status = code;
    return 0;
}

void os_close_handle(os_handle h) { CloseHandle(to_win(h)); }

// A short write counts as failure: 10 bytes asked and 6 written gives -1.
int os_write_file(os_handle h, const void* bytes, uint32_t size) {
    DWORD done = 0;
    return WriteFile(to_win(h), bytes, size, &done, nullptr) && done == size ? 0 : -1;
}

// Works only on a console handle; output redirected to a file or pipe makes it fail and needs
// os_write_file.
int os_write_console_w(os_handle h, const uint16_t* text, uint32_t units) {
    DWORD done = 0;
    return WriteConsoleW(to_win(h), reinterpret_cast<const WCHAR*>(text), units, &done, nullptr) && done == units ? 0
                                                                                                                : -1;
}

os_handle os_create_job() { return from_win(CreateJobObjectA(nullptr, nullptr)); }

int os_set_job_limits(os_handle job, int kill_on_close) {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    unsigned char* p = reinterpret_cast<unsigned char*>(&limits);
    for (size_t i = 0; i < sizeof limits; i++) p[i] = 0;
    // Breakaway lets a member start a child outside the job if it asks with
    // CREATE_BREAKAWAY_FROM_JOB. Kill on close ends the members when the last job handle closes,
    // so that handle must stay open while they should run.
    limits.BasicLimitInformation.LimitFlags =
        JOB_OBJECT_LIMIT_BREAKAWAY_OK | (kill_on_close ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0);
    return SetInformationJobObject(to_win(job), JobObjectExtendedLimitInformation, &limits, sizeof limits) ? 0 : -1;
}

// Children the process started earlier stay outside the job, so assign it while it is still
// suspended, then call os_resume_thread.
int os_assign_to_job(os_handle job, os_handle process) {
    return AssignProcessToJobObject(to_win(job), to_win(process)) ? 0 : -1;
}

int os_image_type(const char* full_path) {
    // One call that reads the image's header (ARM64 images count as 64-bit
    // ones); a batch file or an unreadable file makes it fail.
    DWORD type;
    if (!GetBinaryTypeA(full_path, &type)) return OS_IMAGE_OTHER;
    if (type == SCS_64BIT_BINARY) return OS_IMAGE_64;
    if (type == SCS_32BIT_BINARY) return OS_IMAGE_32;
    return OS_IMAGE_OTHER;
}

uint16_t* os_environment_strings_w() { return reinterpret_cast<uint16_t*>(GetEnvironmentStringsW()); }

void os_free_environment_strings_w(uint16_t* block) { FreeEnvironmentStringsW(reinterpret_cast<WCHAR*>(block)); }

void os_show_fatal_message(const char* title, const char* text) {
    // USER32 is loaded only here, so that no ordinary start pays for it.
    typedef int(WINAPI * message_box_fn)(HWND, LPCSTR, LPCSTR, UINT);
    HMODULE user32 = LoadLibraryA("user32.dll");
    if (!user32) return;
    message_box_fn box =
        reinterpret_cast<message_box_fn>(reinterpret_cast<void*>(GetProcAddress(user32, "MessageBoxA")));
    if (box) box(nullptr, text, title, MB_OK | MB_ICONERROR);
}

uint32_t os_ansi_code_page() { return GetACP(); }

int os_code_page_info(uint32_t code_page, os_cp_info* out) {
    CPINFO info;
    if (!GetCPInfo(code_page, &info)) return -1;
    out->max_char_size = info.MaxCharSize;
    // Lead bytes come as first and last pairs ended by zeros: code page 932 gives 81 9F E0 FC 00
    // 00 in hex.
    for (int i = 0; i < 12; i++) out->lead_bytes[i] = info.LeadByte[i];
    return 0;
}

// Returns 1, 2 or 3 for less, equal or greater and 0 for failure, so subtract 2 for a strcmp-like
// sign only after ruling out 0.
int os_compare_string_a(uint32_t locale, uint32_t flags, const char* a, int a_len, const char* b,
                        int b_len) {
    return CompareStringA(locale, flags, a, a_len, b, b_len);
}

int os_compare_string_w(uint32_t locale, uint32_t flags, const uint16_t* a, int a_len,
                        const uint16_t* b, int b_len) {
    return CompareStringW(locale, flags, reinterpret_cast<const WCHAR*>(a), a_len,
                          reinterpret_cast<const WCHAR*>(b), b_len);
}

int os_multibyte_to_wide(uint32_t code_page, uint32_t flags, const char* in, int in_len, uint16_t* out,
                         int out_len) {
    return MultiByteToWideChar(code_page, flags, in, in_len, reinterpret_cast<WCHAR*>(out), out_len);
}

int os_wide_to_multibyte(uint32_t code_page, uint32_t flags, const uint16_t* in, int in_len, char* out, int out_len,
                         int* used_default) {
    BOOL used = FALSE;
    int n = WideCharToMultiByte(code_page, flags, reinterpret_cast<const WCHAR*>(in), in_len, out, out_len, nullptr,
                                used_default ? &used : nullptr);
    if (used_default) *used_default = used ? 1 : 0;
    return n;
}

// Failure is all ones, so compare with that before testing a bit, or a missing file looks like a
// directory.
uint32_t os_file_attributes(const char* name) { return GetFileAttributesA(name); }

int os_need_current_directory_for_exe(const char* name) {
    return NeedCurrentDirectoryForExePathA(name);
}

uint32_t os_full_path_name(const char* name, char* buffer, uint32_t size) {
    return GetFullPathNameA(name, size, buffer, nullptr);
}

uint32_t os_system_directory(char* buffer, uint32_t size) { return GetSystemDirectoryA(buffer, size); }

void* os_heap_alloc(size_t size, int zero) {
    return HeapAlloc(GetProcessHeap(), zero ? HEAP_ZERO_MEMORY : 0, size);
}

void os_heap_free(void* block) { HeapFree(GetProcessHeap(), 0, block); }

// The new slot reads as null in every thread until os_tls_set is called there.
int os_tls_create(uint32_t* index) {
    DWORD i = TlsAlloc();
    if (i == TLS_OUT_OF_INDEXES) return -1;
    *index = i;
    return 0;
}

// A successful read resets the thread's last error to 0, so save os_last_error first if it is
// still needed.
void* os_tls_get(uint32_t index) { return TlsGetValue(index); }

int os_tls_set(uint32_t index, void* value) { return TlsSetValue(index, value) ? 0 : -1; }

int os_locks_create() {
    for (int i = 0; i < OS_LOCK_COUNT; i++)
        if (!InitializeCriticalSectionAndSpinCount(&g_locks[i], 0)) return -1;
    return 0;
}

// The owning thread may enter again without blocking, but needs one os_lock_leave for each entry.
void os_lock_enter(int lock) { EnterCriticalSection(&g_locks[lock]); }

void os_lock_leave(int lock) { LeaveCriticalSection(&g_locks[lock]); }
