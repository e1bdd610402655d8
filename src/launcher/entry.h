// From the process command line to the one call that starts the child.
#pragma once

// The command tail: `command_line` past the launcher's own name (quoted or
// not) and the blank bytes (0x01..0x20) after it. A view into the same string.
const char* take_command_tail(const char* command_line);
// Cuts `tail` into program name and argument text and starts the program:
// at its first space, or, when it begins with a double quote, after the
// closing quote (the name is looked up without its quotes, and one space
// after the closing quote is dropped). The child's command line begins
// with the name as typed. `fault` is EK_NONE, or the error kind that says
// why the command line is not the one the caller gave
// (command_line_fault); then nothing of it is started. Returns the exit
// status when nothing was started (0 for launch.exe and launchw.exe); does
// not return when a child was.
int launcher_main(const char* tail, int fault);
// Whether the system's ANSI copy of the command line is the command the
// caller gave: EK_NONE when it is; EK_EILSEQ when the line the system
// holds (UTF-16) does not convert exactly to the code page, so that the
// copy holds a look-alike (best fit) that could name another program or
// split elsewhere; EK_E2BIG when the copy was cut (under the UTF-8 code
// page GetCommandLineA keeps at most 65,535 bytes).
int command_line_fault(const char* command_line);
