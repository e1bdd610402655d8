// From the process command line to the one call that starts the child.
#pragma once

// The command tail: `command_line` past the launcher's own name (quoted or
// not) and the blank bytes (0x01..0x20) after it. A view into the same string.
const char* take_command_tail(const char* command_line);
// Cuts `tail` into program name and argument text and starts the program:
// at its first space, or, when it begins with a double quote, after the
// closing quote (the name is looked up without its quotes, and one space
// after the closing quote is dropped). The child's command line begins
// with the name as typed. `whole` false: the system cut the command line,
// and nothing of it is started (E2BIG). Returns the exit status when
// nothing was started (0 for launch.exe and launchw.exe); does not return
// when a child was.
int launcher_main(const char* tail, bool whole);
// False when the system handed over a cut copy of the command line: under
// the UTF-8 code page GetCommandLineA keeps at most 65,535 bytes, so its
// length in units falls short of the command line the system holds.
bool command_line_is_whole(const char* command_line);
