// Starting the child: its command line, the start-up information carrying
// the handle inheritance block, and the hand-over to the exe's own part
// (exe.h) once it exists.
#pragma once

#include <stdint.h>

#include "platform/platform.h"

// The largest command block the start accepts, in UTF-16 units as the
// system counts them (bytes under every code page but UTF-8).
const unsigned COMMAND_BLOCK_LIMIT = 32766;
// The longest command line, in bytes, that the system's ANSI calls pass
// whole.
const unsigned COMMAND_LINE_BYTE_CEILING = 65535;

// How far a start got before it failed: nothing was tried (the command
// line or the handle block could not be made), the system refused the
// creation, or a child was created and then could not be set running (it
// has been ended).
enum { START_NOT_TRIED, START_CREATION_FAILED, START_CREATED };
// Starts `file` with the command line joined from `args` (null-terminated
// list) and the launcher's environment; `env` is unused (always null).
// `is_folder`: the lookup found `file` as a folder, which starts as
// nothing else does, whatever its name. A batch file starts through the system folder's cmd.exe, which is given
// `cmd /s /c ""FILE" TEXT"` and so runs `"FILE" TEXT`: the path found in
// place of the first entry, then the rest as joined.
// Does not return when the child was created and set running; otherwise
// how far it got, the error kind set (E2BIG also for a batch file's
// command over the 8,191 characters cmd.exe reads).
int start_child(const char* file, const char* const* args, const char* const* env, bool is_folder = false);
// A heap block holding the entries NUL-separated, closed by two NULs (see
// join_command_block), with `first`, when not null, in place of the first
// entry. Null with E2BIG when it would be 32,767 units or more, null with
// ENOMEM when it cannot be allocated. For example (the unit tests' rows):
//   {"notepad", "readme.txt"}  notepad\0readme.txt\0\0  joined: notepad readme.txt
//   {"tool", " -x"}            tool\0 -x\0\0            joined: tool  -x
//   {"a", "b", "c"}            a\0b c\0\0               joined: a b c
//   {"tool", ""}               tool\0\0                  joined: tool
char* build_command_block(const char* const* args, const char* first = nullptr);
// Joins the block into one command line in place: the first entry's NUL
// becomes a space unless the rest is empty.
void join_command_block(char* block);
// Whether `file` names a batch file: ".bat" or ".cmd", in any case, once
// the dots and spaces that end it are dropped, as the system drops them.
bool is_batch_file(const char* file);
// The width of the handles in the child's inheritance block, 4 or 8: that
// of the runtime that will read it, by the image `file` (the launcher's own
// width when the file is no Windows image or cannot be read).
int child_handle_width(const char* file);
// Joins `block` into one command line in place and creates the process
// `application`, which runs `file` (the same file, or cmd.exe for a batch
// file). Does not return on success; on failure how far it got, with the
// error kind set (E2BIG for a command line over the byte ceiling, which is
// not passed at all).
int create_child(const char* application, const char* file, char* block);
