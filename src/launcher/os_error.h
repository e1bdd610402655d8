// The one mapping from operating-system error codes to error kinds and
// the reasons a user reads.
#pragma once
#include "platform/platform.h"

// Sets the calling thread's error kind for `code`: the table's kind, EACCES
// for 19..36, ENOEXEC for 188..202, EINVAL for anything else; the code is
// kept with it.
void map_os_error(os_error code);
// The reason for the current error, in a few words: "is a folder" for a
// folder that would not start, the system error's own text where it has
// one ("invalid name"), otherwise the kind's ("not found", "access
// denied", ...).
const char* error_reason();
