// From the process command line to the one call that starts the child.
#pragma once

// The command tail: `command_line` past the launcher's own name (quoted or
// not) and the blank bytes (0x01..0x20) after it. A view into the same string.
const char* take_command_tail(const char* command_line);
// Cuts `tail` at its first space into program name and argument text and
// starts the program. Returns 0 when nothing was started; does not return
// when a child was.
int launcher_main(const char* tail);
