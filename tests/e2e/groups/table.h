// The end-to-end groups, as CTest (e2e.cpp) and the check kit (check_kit.cpp)
// run them: against one launcher exe at a time, with the reporter of its
// width and, for the widths group, the reporter of the other width.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct e2e_target {
    std::string launcher;        // the launcher exe under test
    std::string reporter;        // the reporter; its GUI twin is NAME-gui.exe beside it
    std::string reporter_other;  // the reporter of the other width ("" if none)
    std::string work;            // the folder the cases make theirs in
};
// False, with a line said, when the launcher is no exe of the build's list.
bool set_e2e_target(const e2e_target& target);
// The folder that the cases of group `group` make theirs in, against the
// target set: work\LAUNCHER\GROUP ("" before a target is set).
std::string group_cases_folder(const std::string& group);

// Which exes and systems a group is for: every exe, the exes that wait, or
// every exe on a system of two widths (64-bit Windows, a 64-bit prefix).
// The test command's table of what ran where (scripts/coverage.sh) reads
// the same from table.cpp.
enum group_scope { EVERY_EXE, WAITING_EXES, TWO_WIDTHS };

// Whether the check kit may run a group beside others (its workers run
// several groups at once), or only while nothing else runs: a group that
// changes what every case sees.
// FIRST: side by side, started before the others, as the longest groups
// (about 20 s each under load): a long unit started last would end the
// run last. docs/development.md says which and why.
enum group_company { FIRST, SIDE_BY_SIDE, ALONE };

// A group runs its checks (into g_totals) and returns 0, or 77 when it
// cannot run on this system (a Windows of another ANSI code page).
struct e2e_group {
    const char* name;
    group_scope scope;
    group_company company;
    std::function<int()> run;
};
const std::vector<e2e_group>& e2e_groups();

// Removes the folders at the drive's root that lookup runs stopped or
// killed part way left there (marked as the check's, and not held by a run
// in progress): a stopped check kit calls it once its workers have ended.
void remove_stale_root_folders();
