// Per-thread error kind, heap helpers and the three ways the process ends.
#include "launcher/runtime.h"

#include "launcher/messages.h"
#include "platform/platform.h"

namespace {

// Keeps each thread's last error in a zeroed heap block reached through one thread-local slot, and
// supplies the heap and byte helpers and the ways the process ends. init_thread_data must succeed
// on a thread before it reads or sets an error, since the accessors use the slot's block without a
// null check. The exit-time routines sit in one fixed table for the whole process, which
// normal_end empties.
struct thread_data {
    int error_kind;
    int has_os_code;
    uint32_t os_code;
    int on_folder;
};

uint32_t g_tls_index;

const int k_max_exit_routines = 8;
void (*g_exit_routines[k_max_exit_routines])();
int g_exit_routine_count;

thread_data* current_thread_data() { return static_cast<thread_data*>(os_tls_get(g_tls_index)); }

}  // namespace

int init_thread_data() {
    // A process starts with no exit-time routines (host tests run many
    // launcher processes in one).
    g_exit_routine_count = 0;
    if (os_tls_create(&g_tls_index) != 0) return -1;
    thread_data* data = static_cast<thread_data*>(allocate_zeroed(sizeof(thread_data)));
    if (!data) return -1;
    // Until the slot holds the block nothing else points to it, so a failed store has to free it
    // here.
    if (os_tls_set(g_tls_index, data) != 0) {
        release(data);
        return -1;
    }
    return 0;
}

int error_kind() { return current_thread_data()->error_kind; }

void set_error_kind(int kind) {
    thread_data* d = current_thread_data();
    d->error_kind = kind;
    // Dropping the flag is enough: error_os_code then answers -1, and the old number left in
    // os_code is not read.
    d->has_os_code = 0;
    d->on_folder = 0;
}

void set_error_from_os(int kind, uint32_t os_code) {
    thread_data* d = current_thread_data();
    d->error_kind = kind;
    d->has_os_code = 1;
    d->os_code = os_code;
    d->on_folder = 0;
}

int error_os_code(uint32_t* code) {
    const thread_data* d = current_thread_data();
    if (!d->has_os_code) return -1;
    *code = d->os_code;
    return 0;
}

void mark_error_on_folder() { current_thread_data()->on_folder = 1; }

bool error_on_folder() { return current_thread_data()->on_folder != 0; }

void* allocate(size_t size) { return os_heap_alloc(size, 0); }

void* allocate_zeroed(size_t size) { return os_heap_alloc(size, 1); }

void release(void* block) {
    if (block) os_heap_free(block);
}

size_t byte_length(const char* s) {
    size_t n = 0;
    while (s[n]) n++;
    return n;
}

void copy_bytes(void* to, const void* from, size_t n) {
    unsigned char* d = static_cast<unsigned char*>(to);
    const unsigned char* s = static_cast<const unsigned char*>(from);
    for (size_t i = 0; i < n; i++) d[i] = s[i];
}

int at_normal_end(void (*routine)()) {
    if (g_exit_routine_count == k_max_exit_routines) return -1;
    g_exit_routines[g_exit_routine_count++] = routine;
    return 0;
}

// The count drops before each call, so a routine that itself comes back here does not run twice.
void normal_end(uint32_t status) {
    while (g_exit_routine_count > 0) g_exit_routines[--g_exit_routine_count]();
    os_exit_process(status);
}

void immediate_end(uint32_t status) { os_exit_process(status); }

void fatal_end(const char* product, const char* reason) {
    // "PRODUCT: REASON", the reasons the start-up's own short texts.
    char text[128];
    size_t n = 0;
    for (size_t i = 0; product[i] && n + 3 < sizeof text; i++) text[n++] = product[i];
    for (size_t i = 0; k_msg_reason[i] && n + 1 < sizeof text; i++) text[n++] = k_msg_reason[i];
    for (size_t i = 0; reason[i] && n + 1 < sizeof text; i++) text[n++] = reason[i];
    text[n] = 0;
    os_show_fatal_message(product, text);
    os_exit_process(255);
}
