// Program lookup: the name as given (relative to the current directory),
// then each PATH directory, completing a name without a dot with ".com",
// ".exe", ".bat" and ".cmd". Every function here returns only on failure:
// a child that starts ends the launcher inside start_child.
#pragma once

// `name`, then the argument strings one by one, closed by a null entry (at
// most 15). -1 with the error kind set; ENOENT at once for an empty name.
int start_program(const char* name, ...);
// The same with the argument list as an array closed by null.
int start_program_list(const char* name, const char* const* args);
// The first attempt, then the PATH walk (an empty PATH element is passed
// over). -1 with the error kind of the last attempt; the walk ends at a
// child that was created but could not be set running, and at a failed
// allocation (ENOMEM).
int search_and_start(const char* name, const char* const* args, const char* const* env);
// Probes one candidate (with ".\" put in front when it has no directory
// part or drive) and starts the first file found. Returns with the error
// kind of the last probe, or of the start when a found file would not
// start (ENOMEM when a name cannot be allocated): true when the lookup is
// over whatever that kind (a child was created, or memory ran short).
bool try_candidate(const char* candidate, const char* const* args, const char* const* env);
// The value of the environment variable `name` (matched without regard to
// case) inside the environment list, or null.
const char* get_env_value(const char* name);
