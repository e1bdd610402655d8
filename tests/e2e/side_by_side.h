// The check kit's groups side by side: each group against one exe is a
// unit, run by a worker (a copy of check.exe started with --worker) in a
// folder of its own, several at once; what each said is shown in the order
// of the units, whatever order they ended in.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "groups/table.h"
#include "rig.h"

struct kit_unit {
    std::string exe;            // as the lines name it: "launch64"
    std::string header;         // said before it ("" for none): its exe's line
    const e2e_group* group;     // null: a line about the whole exe
    std::string skipped;        // why it does not run here, or ""
    e2e_target target;
    std::string dir;            // the worker's own folder
    // Set once it ended (from the start, when skipped): its counts, what it said (UTF-8) and its failures
    // for the report; `status` is the group's (77: it cannot run here).
    bool ended = false;
    int status = 0;
    check_totals counts;
    std::string said, failures;
    HANDLE process = nullptr;   // its worker, while it runs
};

// The worker's side: `args` after "--worker" (the group, the launcher, the
// reporter, the other width's reporter or "-", the cases' folder, the
// worker's own folder, and "keep" or "remove" for the cases' folders).
// Runs the group with its output into the folder; the process exit status.
int run_worker(const std::vector<std::string>& args);

// Removes the folder of the cases of `group` against the target set, all
// below it, once they ran (check_kit.cpp): side by side, the units' removals
// run at once and beside other units, not one after another at the end.
// What is still in use stays, for the check's removal of its work folder.
void remove_group_cases(const std::string& group);

// The number of workers by default: one per processor.
int processors();

// Runs `units` with at most `jobs` workers at once (each removing its
// cases' folder when it ends, unless `keep`), the FIRST groups'
// units started first, the ALONE groups' last and each while nothing else
// runs, and calls `show` for each
// unit in order as soon as it and all before it ended. `self` is this
// program. Stops starting workers once g_stopping is set (the workers are
// in g_all_launches, which the stop ends).
void run_side_by_side(std::vector<kit_unit>* units, int jobs, bool keep, const std::wstring& self,
                      void (*show)(const kit_unit&));
