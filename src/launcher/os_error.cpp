// Operating-system error code to error kind, and each kind's reason text.
#include "launcher/os_error.h"

#include "launcher/messages.h"
#include "launcher/runtime.h"

namespace {

// Every error kind the launcher can leave behind, with the reason a user
// reads (launchwait's error line).
struct error_kind_row {
    int kind;
    const char* text;
};

const error_kind_row k_error_kinds[] = {
    {EK_NONE,      k_reason_failed},
    {EK_ENOENT,    k_reason_not_found},
    {EK_E2BIG,     k_reason_too_long},
    {EK_ENOEXEC,   k_reason_not_a_program},
    {EK_EBADF,     k_reason_invalid_handle},
    {EK_ECHILD,    k_reason_no_such_process},
    {EK_EAGAIN,    k_reason_no_more_processes},
    {EK_ENOMEM,    k_reason_out_of_memory},
    {EK_EACCES,    k_reason_access_denied},
    {EK_EEXIST,    k_reason_already_exists},
    {EK_EXDEV,     k_reason_other_device},
    {EK_EINVAL,    k_reason_failed},
    {EK_EMFILE,    k_reason_too_many_files},
    {EK_ENOSPC,    k_reason_disk_full},
    {EK_EPIPE,     k_reason_broken_pipe},
    {EK_ENOTEMPTY, k_reason_folder_not_empty},
    {EK_EILSEQ,    k_reason_not_in_code_page},
};

// A system error that says more than its kind carries a reason of its own.
struct os_error_row {
    uint16_t code;
    unsigned char kind;
    const char* text;  // null: the kind's
};

const os_error_row k_os_errors[] = {
    // files and paths
    {1,    EK_EINVAL,    nullptr},                 // ERROR_INVALID_FUNCTION: invalid function
    {2,    EK_ENOENT,    nullptr},                 // ERROR_FILE_NOT_FOUND: file not found
    {3,    EK_ENOENT,    nullptr},                 // ERROR_PATH_NOT_FOUND: path not found
    {4,    EK_EMFILE,    nullptr},                 // ERROR_TOO_MANY_OPEN_FILES: too many open files
    {5,    EK_EACCES,    nullptr},                 // ERROR_ACCESS_DENIED: access denied
    {6,    EK_EBADF,     nullptr},                 // ERROR_INVALID_HANDLE: invalid handle
    // memory and environment
    {7,    EK_ENOMEM,    nullptr},                 // ERROR_ARENA_TRASHED: memory control blocks destroyed
    {8,    EK_ENOMEM,    nullptr},                 // ERROR_NOT_ENOUGH_MEMORY: not enough memory
    {9,    EK_ENOMEM,    nullptr},                 // ERROR_INVALID_BLOCK: invalid memory block address
    {10,   EK_E2BIG,     nullptr},                 // ERROR_BAD_ENVIRONMENT: bad environment
    {11,   EK_ENOEXEC,   nullptr},                 // ERROR_BAD_FORMAT: bad program format
    {12,   EK_EINVAL,    nullptr},                 // ERROR_INVALID_ACCESS: invalid access code
    {13,   EK_EINVAL,    nullptr},                 // ERROR_INVALID_DATA: invalid data
    {14,   EK_ENOMEM,    nullptr},                 // ERROR_OUTOFMEMORY: not enough storage (out of memory)
    // drives and directories
    {15,   EK_ENOENT,    nullptr},                 // ERROR_INVALID_DRIVE: invalid drive
    {16,   EK_EACCES,    nullptr},                 // ERROR_CURRENT_DIRECTORY: directory cannot be removed
    {17,   EK_EXDEV,     nullptr},                 // ERROR_NOT_SAME_DEVICE: not the same device
    {18,   EK_ENOENT,    nullptr},                 // ERROR_NO_MORE_FILES: no more files
    {33,   EK_EACCES,    nullptr},                 // ERROR_LOCK_VIOLATION: lock violation
    // network
    {53,   EK_ENOENT,    nullptr},                 // ERROR_BAD_NETPATH: network path not found
    {65,   EK_EACCES,    nullptr},                 // ERROR_NETWORK_ACCESS_DENIED: network access denied
    {67,   EK_ENOENT,    nullptr},                 // ERROR_BAD_NET_NAME: network name not found
    // creation and parameters
    {80,   EK_EEXIST,    nullptr},                 // ERROR_FILE_EXISTS: file exists
    {82,   EK_EACCES,    nullptr},                 // ERROR_CANNOT_MAKE: directory or file cannot be created
    {83,   EK_EACCES,    nullptr},                 // ERROR_FAIL_I24: fail on critical error
    {87,   EK_EINVAL,    nullptr},                 // ERROR_INVALID_PARAMETER: invalid parameter
    {89,   EK_EAGAIN,    nullptr},                 // ERROR_NO_PROC_SLOTS: no process slots
    {108,  EK_EACCES,    nullptr},                 // ERROR_DRIVE_LOCKED: drive locked
    {109,  EK_EPIPE,     nullptr},                 // ERROR_BROKEN_PIPE: broken pipe
    {112,  EK_ENOSPC,    nullptr},                 // ERROR_DISK_FULL: disk full
    {114,  EK_EBADF,     nullptr},                 // ERROR_INVALID_TARGET_HANDLE: invalid target handle
    {123,  EK_EINVAL,    k_reason_invalid_name},   // ERROR_INVALID_NAME: a name with * ? " < > |
    // processes and seeks
    {128,  EK_ECHILD,    nullptr},                 // ERROR_WAIT_NO_CHILDREN: no child processes to wait for
    {129,  EK_ECHILD,    nullptr},                 // ERROR_CHILD_NOT_COMPLETE: child not complete
    {130,  EK_EBADF,     nullptr},                 // ERROR_DIRECT_ACCESS_HANDLE: direct access handle
    {131,  EK_EINVAL,    nullptr},                 // ERROR_NEGATIVE_SEEK: negative seek
    {132,  EK_EACCES,    nullptr},                 // ERROR_SEEK_ON_DEVICE: seek on device
    {145,  EK_ENOTEMPTY, nullptr},                 // ERROR_DIR_NOT_EMPTY: directory not empty
    {158,  EK_EACCES,    nullptr},                 // ERROR_NOT_LOCKED: region not locked
    {161,  EK_ENOENT,    nullptr},                 // ERROR_BAD_PATHNAME: bad path name
    {164,  EK_EAGAIN,    nullptr},                 // ERROR_MAX_THRDS_REACHED: thread limit reached
    {167,  EK_EACCES,    nullptr},                 // ERROR_LOCK_FAILED: lock failed
    {183,  EK_EEXIST,    nullptr},                 // ERROR_ALREADY_EXISTS: already exists
    {206,  EK_ENOENT,    k_reason_name_too_long},  // ERROR_FILENAME_EXCED_RANGE: file name or extension too long
    {215,  EK_EAGAIN,    nullptr},                 // ERROR_NESTING_NOT_ALLOWED: nesting not allowed
    {1450, EK_ENOMEM,    nullptr},                 // ERROR_NO_SYSTEM_RESOURCES: insufficient system resources
    {1816, EK_ENOMEM,    nullptr},                 // ERROR_NOT_ENOUGH_QUOTA: not enough quota
};

const os_error_row* find_os_error(uint32_t code) {
    for (const os_error_row& row : k_os_errors)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

void map_os_error(os_error code) {
    if (const os_error_row* row = find_os_error(code)) {
        set_error_from_os(row->kind, code);
        return;
    }
    // ERROR_WRITE_PROTECT .. ERROR_SHARING_BUFFER_EXCEEDED: disk, device,
    // sharing, lock; ERROR_INVALID_STARTING_CODESEG .. ERROR_INFLOOP_IN_RELOC_CHAIN:
    // not a valid image.
    if (code >= 19 && code <= 36) set_error_from_os(EK_EACCES, code);
    else if (code >= 188 && code <= 202) set_error_from_os(EK_ENOEXEC, code);
    else set_error_from_os(EK_EINVAL, code);
}

const char* error_reason() {
    if (error_on_folder()) return k_reason_is_a_folder;
    uint32_t code;
    if (error_os_code(&code) == 0) {
        const os_error_row* row = find_os_error(code);
        if (row && row->text) return row->text;
    }
    for (const error_kind_row& row : k_error_kinds)
        if (row.kind == error_kind()) return row.text;
    return k_reason_failed;
}
