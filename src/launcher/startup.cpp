// Start-up in its fixed order, then the entry, then the normal end.
#include "launcher/startup.h"

#include "launcher/entry.h"
#include "launcher/environment.h"
#include "launcher/handles.h"
#include "launcher/runtime.h"
#include "mbcs/mbcs.h"
#include "platform/platform.h"

void launch_process() {
    if (init_thread_data() != 0) fatal_end("launch: cannot set up per-thread data");
    if (os_locks_create() != 0) fatal_end("launch: cannot create the runtime locks");
    if (init_handle_table() != 0) fatal_end("launch: not enough memory for the file-handle table");
    set_multibyte_code_page(os_ansi_code_page());

    const char* command_line = os_command_line();
    if (!command_line || copy_process_environment() != 0) normal_end(static_cast<uint32_t>(-1));
    if (build_environment_list() != 0)
        fatal_end("launch: not enough memory for the environment list");
    at_normal_end(release_environment);

    const char* tail = take_command_tail(command_line);
    normal_end(static_cast<uint32_t>(launcher_main(tail, command_line_is_whole(command_line))));
}
