// Operating-system error code to error kind.
#include "launcher/os_error.h"

#include "launcher/runtime.h"

namespace {

struct os_error_row {
    uint16_t code;
    unsigned char kind;
};

const os_error_row k_os_errors[] = {
    // files and paths
    {1,    EK_EINVAL},     // invalid function
    {2,    EK_ENOENT},     // file not found
    {3,    EK_ENOENT},     // path not found
    {4,    EK_EMFILE},     // too many open files
    {5,    EK_EACCES},     // access denied
    {6,    EK_EBADF},      // invalid handle
    // memory and environment
    {7,    EK_ENOMEM},     // memory control blocks destroyed
    {8,    EK_ENOMEM},     // not enough memory
    {9,    EK_ENOMEM},     // invalid memory block address
    {10,   EK_E2BIG},      // bad environment
    {11,   EK_ENOEXEC},    // bad program format
    {12,   EK_EINVAL},     // invalid access code
    {13,   EK_EINVAL},     // invalid data
    // drives and directories
    {15,   EK_ENOENT},     // invalid drive
    {16,   EK_EACCES},     // directory cannot be removed
    {17,   EK_EXDEV},      // not the same device
    {18,   EK_ENOENT},     // no more files
    {33,   EK_EACCES},     // lock violation
    // network
    {53,   EK_ENOENT},     // network path not found
    {65,   EK_EACCES},     // network access denied
    {67,   EK_ENOENT},     // network name not found
    // creation and parameters
    {80,   EK_EEXIST},     // file exists
    {82,   EK_EACCES},     // directory or file cannot be created
    {83,   EK_EACCES},     // fail on critical error
    {87,   EK_EINVAL},     // invalid parameter
    {89,   EK_EAGAIN},     // no process slots
    {108,  EK_EACCES},     // drive locked
    {109,  EK_EPIPE},      // broken pipe
    {112,  EK_ENOSPC},     // disk full
    {114,  EK_EBADF},      // invalid target handle
    // processes and seeks
    {128,  EK_ECHILD},     // no child processes to wait for
    {129,  EK_ECHILD},     // child not complete
    {130,  EK_EBADF},      // direct access handle
    {131,  EK_EINVAL},     // negative seek
    {132,  EK_EACCES},     // seek on device
    {145,  EK_ENOTEMPTY},  // directory not empty
    {158,  EK_EACCES},     // region not locked
    {161,  EK_ENOENT},     // bad path name
    {164,  EK_EAGAIN},     // thread limit reached
    {167,  EK_EACCES},     // lock failed
    {183,  EK_EEXIST},     // already exists
    {206,  EK_ENOENT},     // file name or extension too long
    {215,  EK_EAGAIN},     // nesting not allowed
    {1816, EK_ENOMEM},     // not enough quota
};

}  // namespace

void map_os_error(os_error code) {
    for (const os_error_row& row : k_os_errors)
        if (row.code == code) {
            set_error_from_os(row.kind, code);
            return;
        }
    if (code >= 19 && code <= 36) set_error_from_os(EK_EACCES, code);  // disk, device, sharing, lock
    else if (code >= 188 && code <= 202) set_error_from_os(EK_ENOEXEC, code);  // not a valid image
    else set_error_from_os(EK_EINVAL, code);
}
