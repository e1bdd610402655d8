// Text the system holds in UTF-16, taken into the ANSI code page only where
// it converts exactly. The system's own conversion ("best fit") turns a
// character the code page lacks into a look-alike that it has: an infinity
// sign into "8", a fullwidth letter or quote into the ASCII one, a yen sign
// into "\" under code page 932. Such a name is another file's or folder's,
// and such a command line splits elsewhere than the one the caller gave.
#pragma once
#include <stdint.h>

// Converts `units` UTF-16 units at `in` (at least one) to the ANSI code
// page: the number of bytes written to `out` (or needed, when `out_size`
// is 0), or -1 when a character has no exact form there, or the call
// failed.
int to_ansi_exactly(const uint16_t* in, int units, char* out, int out_size);
