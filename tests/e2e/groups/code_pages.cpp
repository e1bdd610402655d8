// The lookup under the ANSI code pages 932 and 1252: the double-byte names
// of code page 932, the same bytes as two characters under 1252.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"

namespace {

// Run with the ANSI code page 932: 0x95 0x5C is one character there, so the
// name has no directory part and is found on PATH. Under 1252 the same
// bytes are the directory 0x95 and the file "x".
// 77: skipped (CTest's SKIP_RETURN_CODE) on a Windows whose ANSI code page
// is another; under Wine the test sets the locale, so a mismatch fails.
int code_page_cases(bool dbcs) {
    UINT want = dbcs ? 932 : 1252;
    if (GetACP() != want) {
        bool wine = running_on_wine();
        say_f("the ANSI code page is %u, not %u%s\n", GetACP(), want, wine ? "" : ": skipped");
        if (!wine) return 77;
        check_true(dbcs ? "cp932" : "cp1252", "ANSI code page", false);
        return 0;
    }
    const std::string name = "\x95\x5C" "x";
    std::vector<lookup_case> cases;
    if (dbcs) {
        cases.push_back({"cp932-trail-byte-name-found-on-path", {{"P\\" + name + ".exe", REP}}, {CASE_DIR "\\P"},
                         name + " arg", "P\\" + name + ".exe", AS_TYPED});
    } else {
        cases.push_back({"cp1252-same-bytes-are-a-directory", {{name + ".exe", REP}, {"P\\" + name + ".exe", REP}},
                         {CASE_DIR "\\P"}, name + " arg", name + ".exe", AS_TYPED});
    }
    run_lookup_cases(dbcs ? "cp932" : "cp1252", cases);
    return 0;
}

}  // namespace

int code_page_group(bool dbcs) { return code_page_cases(dbcs); }
