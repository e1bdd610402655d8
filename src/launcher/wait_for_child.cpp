// launchwait.exe: the child runs in a job that ends its whole tree if the
// launcher is ended while it waits; the launcher waits for the child and
// ends with its status. When nothing can be started it says why on its
// standard error, once, and ends with 127 (not found) or 126.
#include "launcher/child.h"
#include "launcher/handles.h"
#include "launcher/runtime.h"
#include "platform/platform.h"

// Created suspended, so that it is in the job before it can start anything.
uint32_t g_child_creation_flags = OS_CREATE_NO_WINDOW | OS_CREATE_SUSPENDED;

void on_child_created(const os_process& child) {
    // Without a job (a caller's job that forbids leaving it, as on Windows
    // 7) the child still runs and is waited for, only without the tree end.
    os_handle job = os_create_job();
    bool tree = false;
    if (job) {
        tree = os_set_job_limits(job, 1) == 0 && os_assign_to_job(job, child.process) == 0;
        if (!tree) {
            os_close_handle(job);
            job = 0;
        }
    }
    os_resume_thread(child.thread);
    os_close_handle(child.thread);
    os_wait_for_process(child.process);
    // What the child left running in the background keeps running when
    // the job's handle closes with this process.
    if (tree) os_set_job_limits(job, 0);
    uint32_t status = os_process_exit_code(child.process);
    os_close_handle(child.process);
    if (job) os_close_handle(job);
    immediate_end(status);
}

namespace {

const int k_not_found = 127;
const int k_cannot_start = 126;

struct reason_row {
    int kind;
    const char* text;
};

const reason_row k_reasons[] = {
    {EK_ENOENT,  "not found"},
    {EK_EACCES,  "access denied"},
    {EK_ENOEXEC, "not a program"},
    {EK_E2BIG,   "too long"},
    {EK_ENOMEM,  "out of memory"},
};

const char* reason_text(int kind) {
    for (const reason_row& r : k_reasons)
        if (r.kind == kind) return r.text;
    return "failed";
}

char* append(char* p, const char* s) {
    while (*s) *p++ = *s++;
    return p;
}

char* append_decimal(char* p, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n) *p++ = digits[--n];
    return p;
}

}  // namespace

int on_nothing_started(const char* name) {
    int kind = error_kind();
    uint32_t code = 0;
    bool has_code = error_os_code(&code) == 0;
    int status = kind == EK_ENOENT ? k_not_found : k_cannot_start;
    os_handle err = handle_slot_at(2)->handle;
    if (err == OS_INVALID_HANDLE) return status;
    // "launchwait: cannot start " NAME ": " REASON " (system error " N ")" CR LF
    char* line = static_cast<char*>(allocate(byte_length(name) + 96));
    if (!line) return status;
    char* p = append(line, "launchwait: ");
    if (!name[0] && kind == EK_ENOENT) {
        p = append(p, "no program named");
    } else {
        p = append(p, "cannot start");
        if (name[0]) p = append(append(p, " "), name);
        p = append(append(p, ": "), reason_text(kind));
        if (has_code) p = append(append_decimal(append(p, " (system error "), code), ")");
    }
    p = append(p, "\r\n");
    os_write_file(err, line, static_cast<uint32_t>(p - line));
    release(line);
    return status;
}
