// Exact conversion from UTF-16 to the ANSI code page.
#include "launcher/exact_text.h"

#include "mbcs/mbcs.h"
#include "platform/platform.h"

int to_ansi_exactly(const uint16_t* in, int units, char* out, int out_size) {
    // UTF-8 and GB18030 hold every character and take no best-fit flag and
    // no default character: only a lone surrogate fails there, as it must
    // (it would become U+FFFD, a name of its own).
    uint32_t cp = os_ansi_code_page();
    bool utf = cp == CODE_PAGE_UTF8 || cp == 54936;
    int used_default = 0;
    int n = os_wide_to_multibyte(OS_CP_ACP, utf ? OS_WC_ERR_INVALID_CHARS : OS_WC_NO_BEST_FIT_CHARS, in, units, out,
                                 out_size, utf ? nullptr : &used_default);
    return n > 0 && !used_default ? n : -1;
}
