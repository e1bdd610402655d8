// launchwait.exe: the child runs in a job that ends its whole tree if the
// launcher is ended while it waits; the launcher waits for the child and
// ends with its status. When nothing can be started it says why on its
// standard error, in one line, and ends with 127 (not found) or 126 (found
// but not started); 125 when the launcher itself failed (its start-up, or
// the wait for a child that was started).
#include "launcher/exe.h"
#include "launcher/handles.h"
#include "launcher/messages.h"
#include "launcher/os_error.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/platform.h"

const char g_product_name[] = LAUNCH_PRODUCT;

// Created suspended, so that it is in the job before it can start anything.
uint32_t g_child_creation_flags = OS_CREATE_NO_WINDOW | OS_CREATE_SUSPENDED;

namespace {

const int k_failed = 125;
const int k_cannot_start = 126;
const int k_not_found = 127;

// The job that the child is put in, made before any creation; 0 without
// one (a caller's job that forbids it, as on Windows 7): the child then
// still runs and is waited for, only without the tree end.
os_handle g_job;

// A child was created and then could not be set running: whatever the
// error, a file was found and created, so no "not found" (127).
bool g_created;

// The line never grows past this, whatever the name: a pipe that nobody
// reads before the launcher ends holds 4,096 bytes, and the write must not
// block on it.
const size_t k_line_size = 512;
// The longest line it writes fits, with its CR LF: the name, a cut name
// and its mark, the longest reason and the largest system error.
static_assert(sizeof LAUNCH_PRODUCT + sizeof k_msg_cannot_start + 1 + k_name_shown + sizeof k_msg_cut +
                      sizeof k_msg_reason + k_longest_reason + sizeof k_msg_system_error + 10 +
                      sizeof k_msg_system_error_end + sizeof k_msg_line_end <=
                  k_line_size,
              "the longest line fits its buffer");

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

// At most k_name_shown bytes of `name`, cut at a character start and then
// marked with "..."; a byte below 0x20 shows as "?", so that a name can
// neither break the line nor start one that looks like ours.
char* append_name(char* p, const char* name) {
    size_t n = 0;
    while (name[n]) {
        size_t step = char_length(name + n);
        if (n + step > k_name_shown) return append(p, k_msg_cut);
        for (size_t i = 0; i < step; i++, n++)
            *p++ = static_cast<unsigned char>(name[n]) < 0x20 ? '?' : name[n];
    }
    return p;
}

// ": REASON (system error N)", the part in parentheses when the system
// gave a code.
char* append_reason(char* p) {
    p = append(append(p, k_msg_reason), error_reason());
    uint32_t code;
    if (error_os_code(&code) == 0)
        p = append(append_decimal(append(p, k_msg_system_error), code), k_msg_system_error_end);
    return p;
}

// Standard error as the child would get it: slot 2 of the handle table,
// which a parent's handle block can set; GetStdHandle before the table
// exists.
os_handle error_handle() {
    if (g_handles.slot_count == 0) return os_std_handle(OS_STD_ERROR);
    return handle_slot_at(2)->handle;
}

// Writes `line` .. `end` and CR LF in one call; nothing without a
// standard error. A failed write changes nothing. A console shows the
// bytes of WriteFile in its output code page (the OEM one), so a name in
// another script would show garbled: a console gets the line as UTF-16.
// A file or a pipe gets the bytes (UTF-8 under the UTF-8 code page).
void write_line(char* line, char* end) {
    end = append(end, k_msg_line_end);
    os_handle err = error_handle();
    if (err == OS_INVALID_HANDLE || err == 0) return;
    int n = static_cast<int>(end - line);
    if (os_file_type(err) == OS_FILE_TYPE_CHAR) {
        uint16_t wide[k_line_size + 2];
        int units = os_multibyte_to_wide(g_multibyte.code_page, OS_MB_ERR_INVALID_CHARS, line, n, wide, k_line_size + 2);
        if (units > 0 && os_write_console_w(err, wide, static_cast<uint32_t>(units)) == 0) return;
    }
    os_write_file(err, line, static_cast<uint32_t>(n));
}

}  // namespace

void on_lookup_begins() {
    g_created = false;
    g_job = os_create_job();
    if (g_job && os_set_job_limits(g_job, 1) != 0) {
        os_close_handle(g_job);
        g_job = 0;
    }
}

int on_child_created(const char* file, const os_process& child) {
    if (g_job && os_assign_to_job(g_job, child.process) != 0) {
        os_close_handle(g_job);
        g_job = 0;
    }
    if (os_resume_thread(child.thread) != 0) {
        // A child that never runs is no start: end it rather than wait for
        // it for ever.
        g_created = true;
        os_error code = os_last_error();
        os_terminate_process(child.process, k_cannot_start);
        os_close_handle(child.thread);
        os_close_handle(child.process);
        map_os_error(code);
        return -1;
    }
    os_close_handle(child.thread);
    uint32_t status = 0;
    if (os_wait_for_process(child.process) != 0 || os_process_exit_code(child.process, &status) != 0) {
        // The child's end cannot be known. The kill limit stays, so its
        // tree ends with this process rather than run on unseen; without a
        // job the child itself is ended here, for the same reason.
        map_os_error(os_last_error());
        if (!g_job) os_terminate_process(child.process, k_failed);
        char line[k_line_size];
        char* p = append_name(append(append(line, g_product_name), k_msg_lost), file);
        write_line(line, append_reason(p));
        immediate_end(k_failed);
    }
    // What the child left running in the background keeps running when the
    // job's handle closes with this process. Where the system refuses to
    // lift the limit, those programs end with this process instead, as they
    // would if it were ended; the child's status is still the answer.
    if (g_job) os_set_job_limits(g_job, 0);
    os_close_handle(child.process);
    if (g_job) os_close_handle(g_job);
    immediate_end(status);
}

int on_nothing_started(const char* name) {
    int kind = error_kind();
    char line[k_line_size];
    char* p = append(line, g_product_name);
    if (!name[0] && kind == EK_ENOENT) {
        p = append(p, k_msg_no_program);
    } else {
        p = append(p, k_msg_cannot_start);
        if (name[0]) p = append_name(append(p, " "), name);
        p = append_reason(p);
    }
    write_line(line, p);
    // Once a file was found and created it is no "not found", whatever
    // error its resume then gave.
    return kind == EK_ENOENT && !g_created ? k_not_found : k_cannot_start;
}

void on_startup_failure(const char* reason, startup_failure) {
    // No message box: a task that runs while nobody is logged on could
    // never dismiss it.
    char line[k_line_size];
    write_line(line, append(append(append(line, g_product_name), k_msg_reason), reason));
    immediate_end(k_failed);
}
