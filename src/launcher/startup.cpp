// Start-up in its fixed order, then the entry, then the normal end.
#include "launcher/startup.h"

#include "launcher/entry.h"
#include "launcher/environment.h"
#include "launcher/exe.h"
#include "launcher/handles.h"
#include "launcher/messages.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/platform.h"

void launch_process() {
    if (init_thread_data() != 0) on_startup_failure(k_startup_thread_data, RUNTIME_FAILED);
    if (os_locks_create() != 0) on_startup_failure(k_startup_locks, RUNTIME_FAILED);
    if (init_handle_table() != 0) on_startup_failure(k_startup_handle_table, RUNTIME_FAILED);
    set_multibyte_code_page(os_ansi_code_page());

    const char* command_line = os_command_line();
    if (!command_line) on_startup_failure(k_startup_no_command_line, NO_COMMAND_OR_ENVIRONMENT);
    if (copy_process_environment() != 0) on_startup_failure(k_startup_environment, NO_COMMAND_OR_ENVIRONMENT);
    if (build_environment_list() != 0) on_startup_failure(k_startup_environment_list, RUNTIME_FAILED);
    at_normal_end(release_environment);

    int fault = command_line_fault(command_line);
    on_lookup_begins();
    const char* tail = take_command_tail(command_line);
    normal_end(static_cast<uint32_t>(launcher_main(tail, fault)));
}
