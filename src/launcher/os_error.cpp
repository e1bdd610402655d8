// Operating-system error code to error kind, and each kind's reason text.
#include "launcher/os_error.h"

#include "launcher/runtime.h"

namespace {

// Every error kind the launcher can leave behind, with the reason a user
// reads (launchwait's error line).
struct error_kind_row {
    int kind;
    const char* text;
};

const error_kind_row k_error_kinds[] = {
    {EK_NONE,      "failed"},
    {EK_ENOENT,    "not found"},
    {EK_E2BIG,     "too long"},
    {EK_ENOEXEC,   "not a program"},
    {EK_EBADF,     "invalid handle"},
    {EK_ECHILD,    "no such process"},
    {EK_EAGAIN,    "no more processes"},
    {EK_ENOMEM,    "out of memory"},
    {EK_EACCES,    "access denied"},
    {EK_EEXIST,    "already exists"},
    {EK_EXDEV,     "on another device"},
    {EK_EINVAL,    "failed"},
    {EK_EMFILE,    "too many open files"},
    {EK_ENOSPC,    "disk full"},
    {EK_EPIPE,     "broken pipe"},
    {EK_ENOTEMPTY, "folder not empty"},
};

// A system error that says more than its kind carries a reason of its own.
struct os_error_row {
    uint16_t code;
    unsigned char kind;
    const char* text;  // null: the kind's
};

const os_error_row k_os_errors[] = {
    // files and paths
    {1,    EK_EINVAL,    nullptr},              // invalid function
    {2,    EK_ENOENT,    nullptr},              // file not found
    {3,    EK_ENOENT,    nullptr},              // path not found
    {4,    EK_EMFILE,    nullptr},              // too many open files
    {5,    EK_EACCES,    nullptr},              // access denied
    {6,    EK_EBADF,     nullptr},              // invalid handle
    // memory and environment
    {7,    EK_ENOMEM,    nullptr},              // memory control blocks destroyed
    {8,    EK_ENOMEM,    nullptr},              // not enough memory
    {9,    EK_ENOMEM,    nullptr},              // invalid memory block address
    {10,   EK_E2BIG,     nullptr},              // bad environment
    {11,   EK_ENOEXEC,   nullptr},              // bad program format
    {12,   EK_EINVAL,    nullptr},              // invalid access code
    {13,   EK_EINVAL,    nullptr},              // invalid data
    {14,   EK_ENOMEM,    nullptr},              // not enough storage (out of memory)
    // drives and directories
    {15,   EK_ENOENT,    nullptr},              // invalid drive
    {16,   EK_EACCES,    nullptr},              // directory cannot be removed
    {17,   EK_EXDEV,     nullptr},              // not the same device
    {18,   EK_ENOENT,    nullptr},              // no more files
    {33,   EK_EACCES,    nullptr},              // lock violation
    // network
    {53,   EK_ENOENT,    nullptr},              // network path not found
    {65,   EK_EACCES,    nullptr},              // network access denied
    {67,   EK_ENOENT,    nullptr},              // network name not found
    // creation and parameters
    {80,   EK_EEXIST,    nullptr},              // file exists
    {82,   EK_EACCES,    nullptr},              // directory or file cannot be created
    {83,   EK_EACCES,    nullptr},              // fail on critical error
    {87,   EK_EINVAL,    nullptr},              // invalid parameter
    {89,   EK_EAGAIN,    nullptr},              // no process slots
    {108,  EK_EACCES,    nullptr},              // drive locked
    {109,  EK_EPIPE,     nullptr},              // broken pipe
    {112,  EK_ENOSPC,    nullptr},              // disk full
    {114,  EK_EBADF,     nullptr},              // invalid target handle
    {123,  EK_EINVAL,    "invalid name"},       // a name with * ? " < > |
    // processes and seeks
    {128,  EK_ECHILD,    nullptr},              // no child processes to wait for
    {129,  EK_ECHILD,    nullptr},              // child not complete
    {130,  EK_EBADF,     nullptr},              // direct access handle
    {131,  EK_EINVAL,    nullptr},              // negative seek
    {132,  EK_EACCES,    nullptr},              // seek on device
    {145,  EK_ENOTEMPTY, nullptr},              // directory not empty
    {158,  EK_EACCES,    nullptr},              // region not locked
    {161,  EK_ENOENT,    nullptr},              // bad path name
    {164,  EK_EAGAIN,    nullptr},              // thread limit reached
    {167,  EK_EACCES,    nullptr},              // lock failed
    {183,  EK_EEXIST,    nullptr},              // already exists
    {206,  EK_ENOENT,    "name too long"},      // file name or extension too long
    {215,  EK_EAGAIN,    nullptr},              // nesting not allowed
    {1450, EK_ENOMEM,    nullptr},              // insufficient system resources
    {1816, EK_ENOMEM,    nullptr},              // not enough quota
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
    if (code >= 19 && code <= 36) set_error_from_os(EK_EACCES, code);  // disk, device, sharing, lock
    else if (code >= 188 && code <= 202) set_error_from_os(EK_ENOEXEC, code);  // not a valid image
    else set_error_from_os(EK_EINVAL, code);
}

const char* error_reason() {
    if (error_on_folder()) return "is a folder";
    uint32_t code;
    if (error_os_code(&code) == 0) {
        const os_error_row* row = find_os_error(code);
        if (row && row->text) return row->text;
    }
    for (const error_kind_row& row : k_error_kinds)
        if (row.kind == error_kind()) return row.text;
    return "failed";
}
