// The one mapping from operating-system error codes to error kinds.
#pragma once
#include "platform/platform.h"

// Sets the calling thread's error kind for `code`: the table's kind, EACCES
// for 19..36, ENOEXEC for 188..202, EINVAL for anything else; the code is
// kept with it.
void map_os_error(os_error code);
