// Every byte value through the command line, under the ANSI code pages 1252
// and 932.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"

namespace {

// The argument text holding every byte 0x01..0xFF. The launcher's own bytes
// are proven exact on the fake; here the bytes that reach the child are
// compared, and those the platform itself changes on the way (between the
// launcher's CreateProcessA and the child's GetCommandLineA) must be
// exactly the ones listed.
int every_byte(UINT code_page, const std::string& changed_by_platform) {
    std::string group = "bytes" + std::to_string(code_page);
    if (GetACP() != code_page) {
        say_f("the ANSI code page is %u, not %u\n", GetACP(), code_page);
        if (!running_on_wine()) return 77;
        check_true(group, "ANSI code page", false, std::to_string(GetACP()));
        return 0;
    }
    case_dir c = make_case(group, "every-byte");
    std::string text;
    for (int b = 1; b < 256; b++) text += static_cast<char>(b);
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + c.reporter + " " + text;
    req.directory = c.dir;
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    std::string want = c.reporter + " " + text;
    std::string got = r.report["command_line"];
    check_true(group, "child ran", r.has_report && r.launcher_exit == 0);
    // Positions whose byte differs, reported as the byte values sent.
    std::string differing;
    size_t prefix = c.reporter.size() + 1;
    for (size_t i = 0; i < text.size(); i++)
        if (prefix + i >= got.size() || got[prefix + i] != text[i]) differing += text[i];
    say_f("%s: %zu bytes sent, %zu received, %zu differ\n", group.c_str(), want.size(), got.size(), differing.size());
    check_true(group, "as many bytes received as sent", got.size() == want.size(), std::to_string(got.size()));
    if (changed_by_platform != "*") {
        check_bytes(group, "the bytes the platform changes", changed_by_platform, differing);
    } else {
        // Not measured on this platform: the single-byte range must
        // survive and the rest is shown.
        note(group + ": bytes the platform changed: " + printable(differing));
        check_true(group, "bytes 0x01..0x80 unchanged", differing.empty() || static_cast<unsigned char>(differing[0]) > 0x80);
    }
    if (changed_by_platform.empty()) check_bytes(group, "child's command line", want, got);
    return 0;
}

}  // namespace

int every_byte_group(UINT code_page, const std::string& changed_by_platform) {
    return every_byte(code_page, changed_by_platform);
}
