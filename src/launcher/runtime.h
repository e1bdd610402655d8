// The launcher's own small runtime: error kinds, the per-thread data that
// holds them, heap blocks, byte-string helpers, and the ends of the process.
#pragma once
#include <stddef.h>
#include <stdint.h>

// Error kinds, by their POSIX errno names (values as the Windows C runtime
// numbers them).
enum {
    EK_NONE = 0,
    EK_ENOENT = 2,
    EK_E2BIG = 7,
    EK_ENOEXEC = 8,
    EK_EBADF = 9,
    EK_ECHILD = 10,
    EK_EAGAIN = 11,
    EK_ENOMEM = 12,
    EK_EACCES = 13,
    EK_EEXIST = 17,
    EK_EXDEV = 18,
    EK_EINVAL = 22,
    EK_EMFILE = 24,
    EK_ENOSPC = 28,
    EK_EPIPE = 32,
    EK_ENOTEMPTY = 41,
    EK_EILSEQ = 42,
};

// Makes the calling thread's data (which holds its error kind).
// 0 on success; -1 when no thread-local slot or no memory could be had.
int init_thread_data();
// The calling thread's error kind, and setting it. A kind set so has no
// operating-system error code behind it.
int error_kind();
void set_error_kind(int kind);
// Sets the kind together with the operating-system error code it came from.
void set_error_from_os(int kind, uint32_t os_code);
// The code behind the current kind: 0 and *code set, or -1 when none is known.
int error_os_code(uint32_t* code);
// Marks the current error as the failed start of a folder (a directory
// that the lookup found as a file), and tells whether it is one; setting a
// new kind clears the mark.
void mark_error_on_folder();
bool error_on_folder();

// Heap blocks: null on failure; a failed allocation leaves the error kind
// as it was.
void* allocate(size_t size);
void* allocate_zeroed(size_t size);
void release(void* block);

size_t byte_length(const char* s);
void copy_bytes(void* to, const void* from, size_t n);

// Registers `routine` for the normal end. -1 when the table is full.
int at_normal_end(void (*routine)());
// Runs the exit-time routines, last registered first, then ends the process.
[[noreturn]] void normal_end(uint32_t status);
// Ends the process with `status` at once, running no exit-time routine.
[[noreturn]] void immediate_end(uint32_t status = 0);
// A fatal start-up failure: one message box, "PRODUCT: REASON" (the
// product's name, k_msg_reason, `reason`), then status 255.
[[noreturn]] void fatal_end(const char* product, const char* reason);
