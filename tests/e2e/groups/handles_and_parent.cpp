// Standard handles and the parent's block: what the child is handed, in
// the layout its own C runtime reads, from every kind of parent.
#include <windows.h>

#include <string>
#include <vector>

#include "cases.h"

namespace {

// Gives the launcher a pipe, a disk file and NUL as its three standard handles, with no block, and
// checks the child twice: the block it received, and what it can do with the handles.
void standard_handles() {
    case_dir c = make_case("handles", "pipe-disk-nul");
    HANDLE read_end, write_end;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreatePipe(&read_end, &write_end, &sa, 0);
    std::string out_path = join_path(c.dir, "stdout.txt");
    HANDLE out = open_disk(out_path);
    HANDLE nul = open_nul();
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + c.reporter + " x";
    req.directory = c.dir;
    give_std(&req, read_end, out, nul);
    // Makes the reporter write a line through descriptor 1, which shows that the slot works and
    // not only that its bytes are right.
    req.set_env.push_back({"REPORTER_FDS", "1"});
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    CloseHandle(read_end);
    CloseHandle(write_end);
    CloseHandle(out);
    CloseHandle(nul);
    const std::string where = "handles/pipe-disk-nul";
    expect_started(where, r, c.reporter + " x");
    std::string block = r.report["block"];
    // The handles are closed by now, but only their numbers are needed: an inherited handle has
    // the same value in the child as here.
    check_bytes(where, "child's block",
                child_block("\x89\x81\xC1", {handle_value(read_end), handle_value(out), handle_value(nul)}), block);
    // GetFileType's numbers in slot order: 3 for the pipe, 1 for the disk file, 2 for NUL, a
    // character device.
    check_bytes(where, "file types behind the child's handles", std::string("\x03\x01\x02", 3), r.report["types"]);
    std::string written;
    read_file(out_path, &written);
    // Slot 1 carries the text bit, so the child's runtime writes CR LF.
    check_bytes(where, "child's descriptor 1 reached the disk file", "reporter fd 1\r\n", written);
}

// One row: the block that goes into the launcher and the block that must come out in the child,
// which may differ in slot count and handle width.
struct parent_case {
    const char* name;
    std::string block;             // what the launcher's parent passes
    int block_size;                // cbReserved2, -1 for the block's size
    std::string expect_block;      // the child's block, byte for byte; empty when
                                   // its standard slots come from GetStdHandle
};

// Runs the launcher once for each row with a handmade block. The rows share one set of open
// handles, because the blocks hold their numeric values.
void parent_blocks() {
    case_dir base = make_case("parent", "handles");
    HANDLE n0 = open_nul(), n1 = open_nul(), n2 = open_nul();
    HANDLE d3 = open_disk(join_path(base.dir, "d3.txt"));
    HANDLE d4 = open_disk(join_path(base.dir, "d4.txt"));
    uint32_t h0 = handle_value(n0), h1 = handle_value(n1), h2 = handle_value(n2);
    uint32_t h3 = handle_value(d3), h4 = handle_value(d4);
    // The handle of an empty slot, INVALID_HANDLE_VALUE cut to 32 bits; sign-extended to 8 bytes
    // it is all ones again.
    const uint32_t NONE = 0xFFFFFFFF;
    const std::string CON3 = "\xC1\xC1\xC1";

    // N = 3,000 with working handles at 3, 1,000, 2,047, 2,048 and 2,999.
    std::string big_flags(3000, '\0'), big_child_flags(2048, '\0');
    std::vector<uint32_t> big_handles(3000, NONE), big_child_handles(2048, NONE);
    for (int i = 0; i < 3; i++) {
        big_flags[i] = big_child_flags[i] = '\xC1';
        big_handles[i] = big_child_handles[i] = handle_value(i == 0 ? n0 : i == 1 ? n1 : n2);
    }
    // Slot 2,047 is the last one the child may get and 2,048 the first one dropped, so the two sit
    // on either side of the cap.
    for (int i : {3, 1000, 2047, 2048, 2999}) {
        big_flags[i] = '\x01';
        big_handles[i] = h4;
        if (i < 2048) {
            big_child_flags[i] = '\x01';
            big_child_handles[i] = h4;
        }
    }
    // Slots 3 to 39 are empty. The child is expected to get 3 slots, not 40: empty slots at the
    // end are dropped.
    std::string forty_flags = CON3 + std::string(37, '\0');
    std::vector<uint32_t> forty_handles = {h0, h1, h2};
    forty_handles.resize(40, NONE);

    // A block is a 4-byte count, one flag byte per slot, then the handles. In the short row, 4
    // slots need 4 + 4 + 16 = 24 bytes but 23 are announced, so slot 3 lacks a byte of its handle
    // and is left out. An empty slot before a used one stays: with 0x11 in slot 3, the child has
    // flag 0 and no handle there, and slot 4 keeps its place. Strings with a zero byte need their
    // explicit length, or they would end at it.
    const std::vector<parent_case> cases = {
        {"n5-no-inherit-slot", block_bytes(CON3 + "\x11\x01", {h0, h1, h2, h3, h4}), -1,
         child_block(CON3 + std::string("\x00\x01", 2), {h0, h1, h2, NONE, h4})},
        {"n40-mostly-empty", block_bytes(forty_flags, forty_handles), -1, child_block(CON3, {h0, h1, h2})},
        {"n3000-capped-at-2048", block_bytes(big_flags, big_handles), -1, child_block(big_child_flags, big_child_handles)},
        {"short-cbreserved2", block_bytes(CON3 + "\x01", {h0, h1, h2, h3}), 4 + 4 + 15, child_block(CON3, {h0, h1, h2})},
        {"n5-in-8-byte-layout", block_bytes(CON3 + "\x11\x01", {h0, h1, h2, h3, h4}, 8), -1,
         child_block(CON3 + std::string("\x00\x01", 2), {h0, h1, h2, NONE, h4})},
        {"announces-1000000-in-100-bytes", le32(1000000) + std::string(96, '\x01'), -1, ""},
    };
    for (const parent_case& pc : cases) {
        case_dir c = make_case("parent", pc.name);
        launch_request req;
        req.launcher = g_launcher;
        req.command_line = "launch.exe " + c.reporter;
        req.directory = c.dir;
        req.give_block = true;
        req.block = as_vector(pc.block);
        req.block_size = pc.block_size;
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        std::string where = std::string("parent/") + pc.name;
        expect_started(where, r, c.reporter);
        std::string got = r.report["block"];
        if (pc.expect_block.empty()) {
            // Nothing adopted: only the count and size are known in advance.
            check_bytes(where, "child's block count", le32(3), got.substr(0, 4));
            // With 4-byte handles that is 4 + 3 + 12 = 19 bytes, with 8-byte handles 4 + 3 + 24 =
            // 31.
            check_true(where, "child's block holds 3 slots", got.size() == child_block_size(3), std::to_string(got.size()));
        } else {
            check_bytes(where, "child's block", pc.expect_block, got);
        }
    }
    // Closed only after the last row: each launch inherits these handles anew, so they must stay
    // open until then.
    CloseHandle(n0);
    CloseHandle(n1);
    CloseHandle(n2);
    CloseHandle(d3);
    CloseHandle(d4);
}

// Passes a pipe in slot 3, which no standard handle can carry, so what arrives in the pipe came by
// way of the block.
void descriptor_three() {
    case_dir c = make_case("parent", "descriptor-3-pipe");
    HANDLE read_end, write_end;
    make_pipe(&read_end, &write_end);
    HANDLE n0 = open_nul();
    uint32_t h = handle_value(n0);
    launch_request req;
    req.launcher = g_launcher;
    req.command_line = "launch.exe " + c.reporter;
    req.directory = c.dir;
    req.give_block = true;
    // Flag 0x09 lacks the text bit that 0x89 has in standard_handles, so the line below ends in a
    // bare LF. One NUL handle serves all three standard slots.
    req.block = as_vector(block_bytes("\xC1\xC1\xC1\x09", {h, h, h, handle_value(write_end)}));
    req.set_env.push_back({"REPORTER_FDS", "3"});
    req.child_expected = true;
    launch_result r = run_launch(req, c.report);
    // A pipe ends only when its last write handle is closed; with this one open, a read past the
    // child's bytes would wait forever.
    CloseHandle(write_end);
    std::string got = read_pipe(read_end);
    CloseHandle(read_end);
    CloseHandle(n0);
    expect_started("parent/descriptor-3-pipe", r, c.reporter);
    check_bytes("parent/descriptor-3-pipe", "bytes the child wrote to descriptor 3", "reporter fd 3\n", got);
}

// An inheritable handle to a file that holds `bytes`, open for reading.
HANDLE open_input(const std::string& path, const std::string& bytes) {
    write_file(path, bytes);
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0, nullptr);
}

// A pipe whose read end a child inherits, holding `bytes` and closed for
// writing: the child reads them, then the end.
HANDLE input_pipe(const std::string& bytes) {
    HANDLE read_end, write_end;
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreatePipe(&read_end, &write_end, &sa, 0);
    SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);
    DWORD done;
    WriteFile(write_end, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(write_end);
    return read_end;
}

// A child that reads no block (as Go, Rust and .NET programs and those
// without a C runtime) takes its standard handles from GetStdHandle: the
// launcher's three must be what it gets, files, pipes and NUL alike, in
// either width. A launcher with none leaves it the handles the system
// gives a console program: its own console's.
void std_handle_cases() {
    std::vector<std::string> children = {g_std_reporter};
    // The other width's only where the system runs both.
    SYSTEM_INFO native;
    GetNativeSystemInfo(&native);
    bool two_widths = native.wProcessorArchitecture != PROCESSOR_ARCHITECTURE_INTEL;
    if (two_widths && !g_std_reporter_other.empty()) children.push_back(g_std_reporter_other);
    enum { FILES, PIPES, NUL_ONLY, NONE, OUTPUT_ONLY };
    const struct {
        const char* name;
        int kind;
        const char* types;  // GetFileType in the child, "n" for no handle
    } rows[] = {
        {"files", FILES, "111"},
        {"pipes", PIPES, "333"},
        {"nul", NUL_ONLY, "222"},
        {"none", NONE, "222"},
        // Output to a file, no input or error handle: those two are the
        // system's to give (shown, not compared).
        {"output-only", OUTPUT_ONLY, "*1*"},
    };
    const std::string input = "input line\r\n";
    for (const std::string& child : children) {
        int width = image_width(child);
        std::string tag = std::to_string(8 * width);
        check_true("handles/std-" + tag, "the reporter without a C runtime is there", !child.empty(), child);
        if (child.empty()) continue;
        for (const auto& row : rows) {
            case_dir c = make_case("handles", std::string("std-") + row.name + "-" + tag);
            std::string program = join_path(c.dir, "arep.exe");
            copy_file(child, program);
            std::string out_path = join_path(c.dir, "out.txt"), err_path = join_path(c.dir, "err.txt");
            HANDLE in = nullptr, out = nullptr, err = nullptr, out_read = nullptr, err_read = nullptr;
            switch (row.kind) {
                case FILES:
                    in = open_input(join_path(c.dir, "in.txt"), input);
                    out = open_disk(out_path);
                    err = open_disk(err_path);
                    break;
                case PIPES:
                    in = input_pipe(input);
                    make_pipe(&out_read, &out);
                    make_pipe(&err_read, &err);
                    break;
                case NUL_ONLY:
                    in = open_nul();
                    out = open_nul();
                    err = open_nul();
                    break;
                case NONE: break;
                case OUTPUT_ONLY: out = open_disk(out_path); break;
            }
            launch_request req;
            req.launcher = g_launcher;
            req.command_line = "launch.exe " + program + " x";
            req.directory = c.dir;
            give_std(&req, in, out, err);
            req.set_env.push_back({"REPORTER_STD", "1"});
            req.child_expected = true;
            launch_result r = run_launch(req, c.report);
            std::string got_out, got_err;
            for (HANDLE h : {in, out, err})
                if (h) CloseHandle(h);
            if (row.kind == PIPES) {
                got_out = read_pipe(out_read);
                got_err = read_pipe(err_read);
                CloseHandle(out_read);
                CloseHandle(err_read);
            } else if (row.kind == FILES || row.kind == OUTPUT_ONLY) {
                read_file(out_path, &got_out);
                read_file(err_path, &got_err);
            }
            std::string where = "handles/std-" + std::string(row.name) + " (" + tag + "-bit child)";
            expect_started(where, r, program + " x");
            check_bytes(where, "the start-up information carried standard handles", row.kind == NONE ? "n" : "y",
                        r.report["std_given"]);
            std::string types = r.report["std_types"], consoles = r.report["std_consoles"];
            if (row.kind == OUTPUT_ONLY) {
                check_bytes(where, "the child's standard output is the file", "1",
                            types.size() == 3 ? types.substr(1, 1) : types);
                check_bytes(where, "what it wrote to standard output", "areporter stdout\r\n", got_out);
                note(where + ": input and error, which the launcher did not have: types " + printable(types) +
                     ", consoles " + printable(consoles));
                continue;
            }
            if (row.kind == NONE && !g_no_window) {
                // launch.exe: the console the system gives the child.
                check_difference(where, STANDARD_HANDLES_OF_A_NEW_WINDOWED_CONSOLE, consoles);
            } else {
                check_bytes(where, "the child's standard handles' file types", row.types, types);
                check_bytes(where, "which of them are consoles", row.kind == NONE ? "yyy" : "nnn", consoles);
            }
            if (row.kind == FILES || row.kind == PIPES) {
                check_bytes(where, "what it read from standard input", input, r.report["stdin"]);
                check_bytes(where, "what it wrote to standard output", "areporter stdout\r\n", got_out);
                check_bytes(where, "what it wrote to standard error", "areporter stderr\r\n", got_err);
            } else if (row.kind == NUL_ONLY) {
                check_bytes(where, "what it read from standard input", "", r.report["stdin"]);
            }
        }
    }
}

// At a prompt with output redirected (`launcher prog x > out.txt`): the
// launcher's parent, a console program with a console of its own, hands it
// that console's input and error and the file. A child without a C runtime
// and one with, started through the launcher, each get a handle in every
// slot that works there: a console for input and error (their own), the
// file for output, which receives what they write.
void console_input_cases() {
    const struct {
        const char* name;
        const std::string* child;
        const char* types_key;
        const char* consoles_key;
        const char* written;
    } children[] = {
        {"no-runtime", &g_std_reporter, "std_types", "std_consoles", "areporter stdout\r\n"},
        {"c-runtime", &g_reporter, "crt_types", "crt_consoles", "reporter fd 1\r\n"},  // text mode
    };
    for (const auto& child : children) {
        std::string where = std::string("handles/console-input-") + child.name;
        check_true(where, "the child is there", !child.child->empty(), *child.child);
        if (child.child->empty()) continue;
        case_dir c = make_case("handles", std::string("console-input-") + child.name);
        std::string program = join_path(c.dir, "child.exe"), out_path = join_path(c.dir, "out.txt");
        copy_file(*child.child, program);
        launch_request req;
        req.launcher = g_reporter;
        req.command_line = "reporter.exe";
        req.directory = c.dir;
        req.creation_flags = CREATE_NEW_CONSOLE;
        req.set_env.push_back({"REPORTER_CONSOLE_PARENT", "1"});
        req.set_env.push_back({"REPORTER_LAUNCHER", g_launcher});
        req.set_env.push_back({"REPORTER_LAUNCHER_LINE", "launch.exe " + program + " x"});
        req.set_env.push_back({"REPORTER_OUTPUT_FILE", out_path});
        req.set_env.push_back({"REPORTER_STD", "1"});
        req.set_env.push_back({"REPORTER_FDS", "1"});
        req.child_expected = true;
        launch_result r = run_launch(req, c.report);
        check_true(where, "the child ran and reported", r.has_report);
        check_bytes(where, "the child's command line", program + " x", r.report["command_line"]);
        if (g_no_window) {
            check_bytes(where, "file types of its standard handles (console, file, console)", "212",
                        r.report[child.types_key]);
            check_bytes(where, "which of them are consoles that work there", "yny", r.report[child.consoles_key]);
        } else {
            // launch.exe: the console of input and error is the child's
            // new one, with a window, whose handles the system gives.
            check_difference(where, EMPTY_FIELDS_OF_A_NEW_WINDOWED_CONSOLE, r.report[child.consoles_key]);
            check_bytes(where, "its standard output is the file", "1", r.report[child.types_key].substr(1, 1));
        }
        std::string got;
        read_file(out_path, &got);
        check_bytes(where, "what it wrote to standard output reached the file", child.written, got);
    }
}

}  // namespace

int handles_group() {
    standard_handles();
    std_handle_cases();
    console_input_cases();
    return 0;
}

int parent_group() {
    parent_blocks();
    descriptor_three();
    return 0;
}
