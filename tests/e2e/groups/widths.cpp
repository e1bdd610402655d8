// 32-bit and 64-bit: the block in the child's width from every launcher.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

// Every launcher with a child of each width, under a parent that passes no
// block, a 4-byte one or an 8-byte one: the child's block is in the child's
// width, and its runtime's writes through descriptors 1 (a disk file) and
// 3 (a pipe, when the parent passed one) arrive.
void widths() {
    const std::string reporters[2] = {g_reporter, g_reporter_other};
    for (const std::string& reporter : reporters) {
        int cw = image_width(reporter);
        for (int parent_width : {0, 4, 8}) {
            std::string name = "child" + std::to_string(cw * 8) + "-parent" +
                               (parent_width ? std::to_string(parent_width) + "-byte" : std::string("-none"));
            case_dir c = make_case("widths", name);
            std::string child = join_path(c.dir, "child.exe");
            copy_file(reporter, child);
            std::string out_path = join_path(c.dir, "stdout.txt");
            HANDLE out = open_disk(out_path), nul = open_nul();
            HANDLE read_end, write_end;
            make_pipe(&read_end, &write_end);
            uint32_t hn = handle_value(nul), ho = handle_value(out), hp = handle_value(write_end);
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = "launch.exe " + child + " x";
            req.directory = c.dir;
            give_std(&req, nul, out, nul);
            req.set_env.push_back({"REPORTER_FDS", "1,3"});
            std::string expect_block = block_bytes("\xC1\x81\xC1", {hn, ho, hn}, cw);
            if (parent_width) {
                req.give_block = true;
                req.block = as_vector(block_bytes("\xC1\x01\xC1\x09", {hn, ho, hn, hp}, parent_width));
                expect_block = block_bytes("\xC1\x81\xC1\x09", {hn, ho, hn, hp}, cw);
            }
            req.child_expected = true;
            launch_result r = run_launch(req, c.report);
            CloseHandle(write_end);
            std::string piped = read_pipe(read_end);
            CloseHandle(read_end);
            CloseHandle(out);
            CloseHandle(nul);
            std::string written;
            read_file(out_path, &written);
            std::string where = "widths/" + name;
            expect_started(where, r, child + " x");
            check_bytes(where, "child's block", expect_block, r.report["block"]);
            check_bytes(where, "descriptor 1 reached the disk file", "reporter fd 1\r\n", written);
            check_bytes(where, "descriptor 3 reached the pipe", parent_width ? "reporter fd 3\n" : "", piped);
            check_bytes(where, "writes through 1 and 3", parent_width ? "yy" : "yn", r.report["fds_written"]);
        }
    }
}

}  // namespace

int widths_group() {
    widths();
    return 0;
}
