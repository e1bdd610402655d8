// The thin layer between the launcher's logic and the operating system.
// Every OS call the launcher makes goes through here, with our own types, so
// the logic builds and runs on a host against a scripted fake (fake.cpp) as
// well as on Windows (win32.cpp). The build links exactly one of the two.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef uintptr_t os_handle;  // a Win32 HANDLE: pointer-sized, 32 or 64 bits
typedef uint32_t os_error;    // a Win32 error code from GetLastError

const os_handle OS_INVALID_HANDLE = ~static_cast<os_handle>(0);
const uint32_t OS_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
const uint32_t OS_FILE_ATTRIBUTE_DIRECTORY = 0x10;

// GetFileType answers.
const uint32_t OS_FILE_TYPE_UNKNOWN = 0;
const uint32_t OS_FILE_TYPE_DISK = 1;
const uint32_t OS_FILE_TYPE_CHAR = 2;
const uint32_t OS_FILE_TYPE_PIPE = 3;

// GetBinaryTypeA, reduced to what the child start needs: a 32-bit or a
// 64-bit Windows image, or anything else (a batch file, a DOS program, a
// file that cannot be read).
const int OS_IMAGE_OTHER = 0;
const int OS_IMAGE_32 = 32;
const int OS_IMAGE_64 = 64;

// GetStdHandle selectors, by slot: 0 input, 1 output, 2 error.
const int OS_STD_INPUT = 0;
const int OS_STD_OUTPUT = 1;
const int OS_STD_ERROR = 2;

// CreateProcessA creation flags: the child's first thread waits for a
// resume; a console child's new console gets no window.
const uint32_t OS_CREATE_SUSPENDED = 0x00000004;
const uint32_t OS_CREATE_NO_WINDOW = 0x08000000;

// STARTUPINFOA flag: the child's standard handles are the three given.
const uint32_t OS_STARTF_USESTDHANDLES = 0x00000100;

// The process and first thread of a new child, as CreateProcessA gives them.
struct os_process {
    os_handle process;
    os_handle thread;
};

// Win32 error codes the logic itself tests for.
const os_error OS_ERROR_PATH_NOT_FOUND = 3;
const os_error OS_ERROR_CALL_NOT_IMPLEMENTED = 120;

// MultiByteToWideChar flags: fail on bytes the code page does not define.
const uint32_t OS_MB_PRECOMPOSED = 0x01;
const uint32_t OS_MB_ERR_INVALID_CHARS = 0x08;

// CompareString answers and flags.
const int OS_CSTR_EQUAL = 2;
const uint32_t OS_NORM_IGNORECASE = 1;

// GetCPInfo's answer: largest character size, and up to six lead-byte
// ranges (low, high) closed by a pair of zeros.
struct os_cp_info {
    uint32_t max_char_size;
    unsigned char lead_bytes[12];
};

// STARTUPINFOA, field for field. The Win32 layer copies it into the real
// structure; the logic fills it and sets `cb` to the real size: 68 bytes in
// a 32-bit process, 104 in a 64-bit one.
const uint32_t OS_STARTUP_INFO_SIZE = sizeof(void*) == 8 ? 104 : 68;
struct os_startup_info {
    uint32_t cb;
    const char* reserved;
    const char* desktop;
    const char* title;
    uint32_t x, y, x_size, y_size, x_count_chars, y_count_chars;
    uint32_t fill_attribute, flags;
    uint16_t show_window;
    uint16_t reserved2_size;           // cbReserved2
    const unsigned char* reserved2;    // lpReserved2
    os_handle std_input, std_output, std_error;
};

// The locks the runtime keeps, by number.
const int OS_LOCK_MULTIBYTE = 0;
const int OS_LOCK_ENVIRONMENT = 1;
const int OS_LOCK_COUNT = 2;

// ---- process ---------------------------------------------------------------

// GetCommandLineA: the process command line, or null when there is none.
const char* os_command_line();
// The length of GetCommandLineW in UTF-16 units: what the system holds,
// against which a cut ANSI copy shows.
size_t os_command_line_units();
// GetCommandLineW: the command line as the system holds it, from which it
// made GetCommandLineA's copy (best fit); null when there is none.
const uint16_t* os_command_line_w();
// ExitProcess: ends the process with `status`; does not return.
[[noreturn]] void os_exit_process(uint32_t status);
// GetLastError, read right after the call that failed.
os_error os_last_error();
// GetStartupInfoA: the launcher's own start-up information.
void os_get_startup_info(os_startup_info* out);
// GetStdHandle for OS_STD_*: the handle, or OS_INVALID_HANDLE.
os_handle os_std_handle(int which);
// GetFileType: one of OS_FILE_TYPE_* (other values pass through).
uint32_t os_file_type(os_handle h);
// GetConsoleMode succeeds: `h` is a console's (a character device that is
// no console, such as NUL, gives 0). Windows documents it failing in a
// process attached to no console, as the launcher is: there 0 says only
// that the handle could not be asked.
int os_is_console(os_handle h);
// GetHandleInformation: 1 when `h` is inheritable, 0 when it is not, -1
// when the call failed (no such handle).
int os_handle_inheritable(os_handle h);
// DuplicateHandle within the process, same access, inheritable: the copy,
// or 0 on failure.
os_handle os_inheritable_copy(os_handle h);
// Whether console handles are kernel objects, as from Windows 8 on
// (VerifyVersionInfo: 6.2 or later); before, they are small values that
// KERNEL32 reads (3, 7, 11, ...), and a child given its standard handles
// takes them exactly as given.
int os_console_handles_are_objects();
// CreateProcessA with no security attributes, no environment (the child gets
// the launcher's) and no current directory (it gets the launcher's).
// Returns non-zero when the child process exists, with its handles in
// `created`; 0 when none was created.
int os_create_process(const char* application, char* command_line, int inherit_handles,
                      uint32_t creation_flags, const os_startup_info* startup, os_process* created);
// ResumeThread: 0, or -1 when the thread could not be resumed.
int os_resume_thread(os_handle thread);
// TerminateProcess with `status`: 0, or -1.
int os_terminate_process(os_handle process, uint32_t status);
// WaitForSingleObject without a time limit, on a process: 0 once it has
// ended, -1 when the wait failed.
int os_wait_for_process(os_handle process);
// GetExitCodeProcess: 0 and all 32 bits of the process's status in
// *status, or -1 when the query failed.
int os_process_exit_code(os_handle process, uint32_t* status);
// CloseHandle.
void os_close_handle(os_handle h);
// WriteFile of `size` bytes: 0 when all were written, -1 otherwise.
int os_write_file(os_handle h, const void* bytes, uint32_t size);
// WriteConsoleW of `units` UTF-16 units: 0 when all were written, -1
// otherwise (a handle that is no console, NUL among them, fails).
int os_write_console_w(os_handle h, const uint16_t* text, uint32_t units);

// ---- jobs ------------------------------------------------------------------

// CreateJobObjectA, unnamed and not inheritable: its handle, or 0.
os_handle os_create_job();
// SetInformationJobObject with the extended limits: processes may ask to
// leave the job, and, when `kill_on_close`, every process in it ends when
// its last handle closes. 0, or -1 on failure.
int os_set_job_limits(os_handle job, int kill_on_close);
// AssignProcessToJobObject: 0, or -1 (a job of the caller's that forbids
// it, say).
int os_assign_to_job(os_handle job, os_handle process);
// GetBinaryTypeA, which takes a full path: OS_IMAGE_32, OS_IMAGE_64, or
// OS_IMAGE_OTHER, also when the call fails.
int os_image_type(const char* full_path);
// GetEnvironmentStringsW: the process environment block (NAME=value
// strings, each NUL-terminated, closed by an empty one), or null.
uint16_t* os_environment_strings_w();
void os_free_environment_strings_w(uint16_t* block);
// A message box titled `title` with `text`, shown only for a fatal
// start-up failure.
void os_show_fatal_message(const char* title, const char* text);

// ---- code pages and text ---------------------------------------------------

// GetACP: the number of the ANSI code page.
uint32_t os_ansi_code_page();
// GetCPInfo: 0 and `out` filled, or -1 when the code page is not known.
int os_code_page_info(uint32_t code_page, os_cp_info* out);
// WideCharToMultiByte with `flags` and the system's default character:
// the number of bytes written (or needed when `out_len` is 0); 0 on
// failure. `used_default`, when not null, is passed as lpUsedDefaultChar
// (set non-zero when a character did not convert directly). Windows takes
// neither OS_WC_NO_BEST_FIT_CHARS nor `used_default` for UTF-8 or GB18030,
// and OS_WC_ERR_INVALID_CHARS for those alone. OS_CP_ACP: the ANSI code page.
const uint32_t OS_CP_ACP = 0;
const uint32_t OS_WC_ERR_INVALID_CHARS = 0x80;
const uint32_t OS_WC_NO_BEST_FIT_CHARS = 0x400;
int os_wide_to_multibyte(uint32_t code_page, uint32_t flags, const uint16_t* in, int in_len, char* out, int out_len,
                         int* used_default);
// CompareStringA: OS_CSTR_EQUAL when equal; 0 when the call failed.
int os_compare_string_a(uint32_t locale, uint32_t flags, const char* a, int a_len, const char* b,
                        int b_len);
// CompareStringW, over UTF-16 units.
int os_compare_string_w(uint32_t locale, uint32_t flags, const uint16_t* a, int a_len,
                        const uint16_t* b, int b_len);
// MultiByteToWideChar with `flags`: the number of units written (or
// needed when `out_len` is 0); 0 on failure. Windows refuses every flag
// but OS_MB_ERR_INVALID_CHARS under UTF-8 and GB18030 (ERROR_INVALID_FLAGS).
int os_multibyte_to_wide(uint32_t code_page, uint32_t flags, const char* in, int in_len, uint16_t* out,
                         int out_len);

// ---- files -----------------------------------------------------------------

// GetFileAttributesA: the attribute bits, or OS_INVALID_FILE_ATTRIBUTES.
uint32_t os_file_attributes(const char* name);
// NeedCurrentDirectoryForExePathA: non-zero when the current directory is
// to be searched for `name`.
int os_need_current_directory_for_exe(const char* name);
// GetFullPathNameA: `name` completed from the current directory into
// `buffer` of `size` bytes; the length without its NUL, 0 on failure, or
// the size it needs (NUL counted) when `size` is too small.
uint32_t os_full_path_name(const char* name, char* buffer, uint32_t size);
// GetSystemDirectoryA into `buffer` of `size` bytes: the length without
// its NUL; 0 on failure, or the size it needs (NUL counted) when `size`
// is too small.
uint32_t os_system_directory(char* buffer, uint32_t size);

// ---- memory, threads, locks ------------------------------------------------

// Heap block of `size` bytes (zeroed when `zero`), or null.
void* os_heap_alloc(size_t size, int zero);
void os_heap_free(void* block);
// Thread-local slot: 0 on success and *index set, -1 on failure.
int os_tls_create(uint32_t* index);
void* os_tls_get(uint32_t index);
int os_tls_set(uint32_t index, void* value);
// The OS_LOCK_* locks: 0 once all exist, -1 when they cannot be made.
int os_locks_create();
void os_lock_enter(int lock);
void os_lock_leave(int lock);
