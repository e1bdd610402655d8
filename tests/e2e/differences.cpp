// Where Windows, Wine 8 and Wine 10 differ, in one table that the checks
// ask what to accept on the platform they run on.
#include "rig.h"

#include <cstdlib>

#include "own_folder.h"

// Every difference between Windows, Wine 8 and Wine 10 that a check meets,
// written once: the checks ask this table what to accept. Where Windows is
// documented, the Windows column is what the check expects there.
const platform_difference k_platform_differences[] = {
    {CONSOLE_HOST_OF_A_WINDOWED_CONSOLE,
     "console hosts in the job of a console child given a console with a window (launch.exe)",
     {"one: since Windows 8 conhost.exe is started by the console's first process, in its job",
      "none: Wine 8 serves such a console without a host process",
      "one: conhost.exe --server, not headless, as on Windows"},
     {"1", "0", "1"},
     "the host belongs to the platform, not to the tree: it is counted apart and not waited for"},
    {CONSOLE_HOST_OF_A_WINDOWLESS_CONSOLE,
     "console hosts in the job of a console child given a console without a window (launchw, launchwait)",
     {"one: conhost.exe, headless", "one: conhost.exe, headless", "one: conhost.exe, headless"},
     {"1", "1", "1"},
     "the same on all three; listed beside the windowed row it differs from"},
    {DESKTOP_IN_THE_JOB,
     "desktop processes started inside the case's job",
     {"none: the desktop runs from logon, outside every job",
      "none seen",
      "explorer.exe /desktop, started by a console host when no desktop runs (the desktop ends about "
      "1 s after the prefix's last program); it lives until its job is ended"},
     {"0", "0", "*"},
     "Windows starts none; the rig ends the job once only the platform's own processes are left "
     "(waiting for the job to empty timed out after 20 s under Wine 10)"},
    {FOLDER_STARTED,
     "the system error of CreateProcessA given a folder",
     {"5 (access denied)", "6 (invalid handle)", "6 (invalid handle)"},
     {"5", "6", "6"},
     "launchwait's line carries the number; the reason, \"is a folder\", is the same everywhere"},
    {CP932_UNMAPPED_PAIRS,
     "bytes of code page 932 that change between CreateProcessA and the child's GetCommandLineA",
     {"not measured here: the check shows them and requires 0x01..0x80 unchanged",
      "the unmapped pairs 85 86, EA EB, EC ED, FC FD become 81 45; EE EF becomes FA 40",
      "as Wine 8"},
     {"*", "\x85\x86\xEA\xEB\xEC\xED\xEE\xEF\xFC\xFD", "\x85\x86\xEA\xEB\xEC\xED\xEE\xEF\xFC\xFD"},
     "the conversion table is the platform's"},
    {STANDARD_HANDLES_OF_A_NEW_WINDOWED_CONSOLE,
     "which standard handles of a console child of launch.exe are consoles, when the launcher had none to pass",
     {"all three: the system gives a console program its console's handles where none were given",
      "none: GetStdHandle gives null handles (also with a display)",
      "all three with a display, as the kit runs; none without one"},
     {"yyy", "nnn", "yyy"},
     "the launcher passes nothing then; what the child has is the system's",
     "none, as Wine 8", "nnn"},
    {EMPTY_FIELDS_OF_A_NEW_WINDOWED_CONSOLE,
     "which standard handles of a console child of launch.exe are consoles that work, when the launcher gave "
     "it a file for output and left the fields of input and error empty",
     {"input and error: from Windows 8 on the system fills an empty field with the new console's handle "
      "(documented); before, the launcher gives the values 3 and 11, the new console's there",
      "none: empty fields stay empty (null handles), also with a display",
      "input and error, as on Windows"},
     {"yny", "nnn", "yny"},
     "what fills an empty field is the system's",
     "none, as Wine 8", "nnn"},
    {OWN_FOLDER_ACCESS,
     "the access list read back of the check's work folder, made with one entry: all access for its user",
     {"as made: protected from the parent's entries, one entry",
      "one made from the Unix mode: the system's entry, the user's, and no entry for everyone",
      "as Wine 8"},
     {k_own_folder_on_windows, k_own_folder_under_wine, k_own_folder_under_wine},
     "Wine keeps no access list of a file; a folder made without one also reads \"allow other some\" there"},
};
const size_t k_platform_difference_count = sizeof k_platform_differences / sizeof k_platform_differences[0];

const char* wine_version() {
    typedef const char*(__cdecl * version_fn)();
    version_fn f = reinterpret_cast<version_fn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version")));
    return f ? f() : nullptr;
}

platform_kind running_on() {
    const char* v = wine_version();
    if (!v) return ON_WINDOWS;
    return std::atoi(v) >= 10 ? ON_WINE_10 : ON_WINE_8;
}

bool has_display() {
    if (!running_on_wine()) return true;
    char value[8];
    return GetEnvironmentVariableA("DISPLAY", value, sizeof value) > 0 ||
           GetEnvironmentVariableA("WAYLAND_DISPLAY", value, sizeof value) > 0;
}

const char* accepted(difference_id id) {
    for (const platform_difference& d : k_platform_differences) {
        if (d.id != id) continue;
        if (running_on() == ON_WINE_10 && d.accepted_without_display && !has_display())
            return d.accepted_without_display;
        return d.accepted[running_on()];
    }
    return "*";
}

void check_difference(const std::string& where, difference_id id, const std::string& got) {
    const platform_difference* row = nullptr;
    for (const platform_difference& d : k_platform_differences)
        if (d.id == id) row = &d;
    std::string want = accepted(id);
    if (want == "*") {
        note(where + ": " + (row ? row->what : "?") + ": '" + printable(got) + "' (any accepted here)");
        return;
    }
    check_bytes(where, row ? row->what : "?", want, got);
}
