// The groups, by the name CTest and the check kit know them, and setting
// the launcher they run against.
#include "table.h"

#include <windows.h>

#include <cstdio>

#include "cases.h"
#include "product_table.h"

namespace {

// The product exe of that name (without ".exe"), or null.
const product_exe* product_exe_named(const std::string& name) {
    for (const product_exe& e : k_product_exes)
        if (name == e.name) return &e;
    return nullptr;
}

}  // namespace

bool set_e2e_target(const e2e_target& t) {
    g_launcher = t.launcher;
    g_reporter = t.reporter;
    g_reporter_other = t.reporter_other;
    g_reporter_gui = g_reporter.substr(0, g_reporter.rfind('.')) + "-gui.exe";
    // areporter.exe beside reporter.exe, areporter64.exe beside reporter64.exe.
    auto std_twin = [](const std::string& reporter) {
        if (reporter.empty()) return std::string();
        size_t cut = reporter.find_last_of("\\/") + 1;
        std::string twin = reporter.substr(0, cut) + "a" + reporter.substr(cut);
        return GetFileAttributesA(twin.c_str()) != INVALID_FILE_ATTRIBUTES ? twin : std::string();
    };
    g_std_reporter = std_twin(g_reporter);
    g_std_reporter_other = std_twin(g_reporter_other);
    g_launcher_name = g_launcher.substr(g_launcher.find_last_of("\\/") + 1);
    g_launcher_name = g_launcher_name.substr(0, g_launcher_name.rfind('.'));
    // What the exe does comes from the build's list; its test-only copy
    // NAME-legacy.exe does the same.
    std::string product = g_launcher_name;
    const std::string legacy = "-legacy";
    if (product.size() > legacy.size() && product.compare(product.size() - legacy.size(), legacy.size(), legacy) == 0)
        product.resize(product.size() - legacy.size());
    g_exe = product_exe_named(product);
    if (!g_exe) {
        say_f("%s is no product exe of cmake/products.cmake\n", g_launcher.c_str());
        return false;
    }
    g_no_window = g_exe->hides_console;
    g_wait = g_exe->waits;
    // One tree per launcher: the suites of several launchers run side by side.
    g_root = join_path(t.work, g_launcher_name);
    int width = image_width(g_reporter);
    g_child_width = width ? width : static_cast<int>(sizeof(void*));
    return true;
}

std::string group_cases_folder(const std::string& group) { return g_root.empty() ? "" : join_path(g_root, group); }

// One line per group, as scripts/coverage.sh reads them: {"NAME", SCOPE, ...
// (system32 puts a program into the system folder, batch-block replaces
// the system's cmd.exe: each alone. lookup, wait and utf8 take the
// longest: first.)
const std::vector<e2e_group>& e2e_groups() {
    static const std::vector<e2e_group> groups = {
        {"tail", EVERY_EXE, SIDE_BY_SIDE, tail_group},
        {"split", EVERY_EXE, SIDE_BY_SIDE, split_group},
        {"handles", EVERY_EXE, SIDE_BY_SIDE, handles_group},
        {"parent", EVERY_EXE, SIDE_BY_SIDE, parent_group},
        {"start", EVERY_EXE, SIDE_BY_SIDE, start_group},
        {"lookup", EVERY_EXE, FIRST, lookup_group},
        {"limits", EVERY_EXE, SIDE_BY_SIDE, limits_group},
        {"display", EVERY_EXE, SIDE_BY_SIDE, display_group},
        {"widths", TWO_WIDTHS, SIDE_BY_SIDE, widths_group},
        {"system32", TWO_WIDTHS, ALONE, system32_group},
        {"batch-block", EVERY_EXE, ALONE, batch_block_group},
        {"wait", WAITING_EXES, FIRST, wait_group},
        {"utf8", EVERY_EXE, FIRST, [] { return utf8_group("utf8"); }},
        {"utf8-932", EVERY_EXE, SIDE_BY_SIDE, [] { return utf8_group("utf8-932"); }},
        {"bytes1252", EVERY_EXE, SIDE_BY_SIDE, [] { return every_byte_group(1252, ""); }},
        {"bytes932", EVERY_EXE, SIDE_BY_SIDE, [] { return every_byte_group(932, accepted(CP932_UNMAPPED_PAIRS)); }},
        {"cp932", EVERY_EXE, SIDE_BY_SIDE, [] { return code_page_group(true); }},
        {"cp1252", EVERY_EXE, SIDE_BY_SIDE, [] { return code_page_group(false); }},
    };
    return groups;
}

