// The limits: the largest handle blocks, the longest PATH and the longest
// command line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cases.h"

namespace {

void limits() {
    {
        // A parent block of 2,048 slots with working handles at 3, 1,000
        // and 2,047: each reaches the child, under its own value.
        case_dir c = make_case("limits", "n2048");
        HANDLE n0 = open_nul();
        std::vector<HANDLE> disks;
        std::string flags(2048, '\0');
        std::vector<uint32_t> handles(2048, 0xFFFFFFFF);
        for (int i = 0; i < 3; i++) {
            flags[i] = '\xC1';
            handles[i] = handle_value(n0);
        }
        for (int i : {3, 1000, 2047}) {
            disks.push_back(open_disk(join_path(c.dir, "slot" + std::to_string(i) + ".txt")));
            flags[i] = '\x01';
            handles[i] = handle_value(disks.back());
        }
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + c.reporter;
        req.directory = c.dir;
        req.give_block = true;
        req.block = as_vector(block_bytes(flags, handles));
        req.set_env.push_back({"REPORTER_FDS", "3,1000,2047"});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        expect_started("limits/n2048", r, c.reporter);
        check_bytes("limits/n2048", "child's block", child_block(flags, handles), r.report["block"]);
        check_bytes("limits/n2048", "child's runtime wrote through 3, 1000, 2047", "yyy", r.report["fds_written"]);
        for (size_t k = 0; k < disks.size(); k++) {
            CloseHandle(disks[k]);
            std::string written;
            int slot = k == 0 ? 3 : k == 1 ? 1000 : 2047;
            read_file(join_path(c.dir, "slot" + std::to_string(slot) + ".txt"), &written);
            check_bytes("limits/n2048", "descriptor " + std::to_string(slot), "reporter fd " + std::to_string(slot) + "\n", written);
        }
        CloseHandle(n0);
    }
    {
        // PATH as long as a variable may be, thousands of elements, the
        // program in the last one.
        case_dir c = make_case("limits", "long-path");
        std::string dir = join_path(c.dir, "last");
        make_directory(dir);
        copy_file(g_reporter, join_path(dir, "tool.exe"));
        std::string path;
        int elements = 0;
        while (path.size() + dir.size() + 16 < 32760) {
            path += "C:\\no\\d" + std::to_string(elements++) + ";";
        }
        path += dir;
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe tool.exe x";
        req.directory = c.dir;
        req.unset_env.push_back("PATH");
        req.set_env.push_back({"PATH", path});
        DWORD t0 = GetTickCount();
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        say_f("limits/long-path: PATH of %zu bytes, %d elements: %lu ms\n", path.size(), elements + 1, GetTickCount() - t0);
        expect_started("limits/long-path", r, "tool.exe x");
        check_bytes("limits/long-path", "file started", join_path(dir, "tool.exe"), r.report["module"]);
    }
    {
        // The longest command line the platform takes (32,767 characters
        // with the terminator): started whole. With a one-byte own name the
        // command block reaches 32,767 bytes: nothing starts, status 0.
        case_dir c = make_case("limits", "longest-command-line");
        struct {
            const char* what;
            std::string own;
            bool started;
        } rows[] = {{"launch.exe own name", "launch.exe ", true}, {"one-byte own name", "L ", false}};
        for (auto& row : rows) {
            std::string tail = c.reporter + " ";
            while (row.own.size() + tail.size() < 32766) tail += static_cast<char>('a' + tail.size() % 26);
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = row.own + tail;
            req.directory = c.dir;
            req.child_expected = row.started;
            launch_result r = run_launch(req, c.report);
            std::string where = std::string("limits/longest-command-line: ") + row.what;
            check_true(where, "launcher command line of 32,766 bytes", req.command_line.size() == 32766);
            if (row.started) expect_started(where, r, tail);
            else expect_nothing_started(where, r, TOO_LONG);
        }
    }
}

}  // namespace

// Nothing is required of the platform first, so this group has no skip result.
int limits_group() {
    limits();
    return 0;
}
