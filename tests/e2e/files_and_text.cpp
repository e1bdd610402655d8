// Paths and files (ANSI and UTF-16), bytes as text, pipes, and what the
// checks print: to a console as UTF-16, elsewhere as UTF-8.
#include "rig.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Words gather in `word` until a space, and put() then places each one, so runs of spaces collapse
// into one. A line holds at most 79 columns: at column 75 a 3-letter word fits (75 + 1 + 3 = 79),
// a 4-letter one moves to a new line. A word too long for any line is kept whole, since at the
// indent no further break is made.
std::string wrapped(const std::string& lead, const std::string& text, size_t indent) {
    std::string out = lead, word;
    size_t column = lead.size();
    auto put = [&] {
        if (word.empty()) return;
        if (column + 1 + word.size() > 79 && column > indent) {
            out += "\n" + std::string(indent, ' ');
            // No space is added after a break, nor after a lead that already ends in one. The test
            // on column also keeps back() from being called on an empty string.
            column = indent;
        } else if (column > 0 && out.back() != ' ') {
            out += ' ';
            column++;
        }
        out += word;
        column += word.size();
        word.clear();
    };
    for (char ch : text) {
        if (ch == ' ') put();
        else word += ch;
    }
    // The last word has no space after it to flush it.
    put();
    return out + "\n";
}

void note(const std::string& text) { say_f("%s", wrapped("", text, 2).c_str()); }

std::string windows_path(const std::string& path) {
    std::string p = path;
    if (!p.empty() && p[0] == '/') p = "Z:" + p;
    for (char& c : p)
        if (c == '/') c = '\\';
    // A relative path is taken from the current folder: the cases hand it
    // to programs started elsewhere.
    char full[MAX_PATH];
    // On success the result is the length without the terminator; for a buffer too small it is the
    // size needed, hence the test against MAX_PATH. In that case, or for an empty path, p comes
    // back with only its prefix and slashes changed.
    DWORD n = p.empty() ? 0 : GetFullPathNameA(p.c_str(), MAX_PATH, full, nullptr);
    return n && n < MAX_PATH ? std::string(full, n) : p;
}

std::string join_path(const std::string& dir, const std::string& name) {
    if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
    return dir + "\\" + name;
}

// Tries the folder itself first and makes the parents, by recursion, only if that fails; then it
// tries once more. A folder left from an earlier run counts as made, and its contents stay.
bool make_directory(const std::string& path) {
    note_made(path);
    if (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return false;
    return make_directory(path.substr(0, cut)) && (CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

bool copy_file(const std::string& from, const std::string& to) {
    note_made(to);
    return CopyFileA(from.c_str(), to.c_str(), FALSE);
}

bool write_file(const std::string& path, const std::string& bytes) {
    note_made(path);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
    return ok && done == bytes.size();
}

// Write sharing lets a file be read while another process still has it open for writing, as
// wait_for_ready does when polling. If the file can't be opened, *bytes is left as it was.
bool read_file(const std::string& path, std::string* bytes) {
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    bytes->clear();
    char buf[4096];
    DWORD n;
    while (ReadFile(f, buf, sizeof buf, &n, nullptr) && n) bytes->append(buf, n);
    CloseHandle(f);
    return true;
}

// Takes lower-case digits only: "4a" gives 4 << 4 | 10 = 0x4A. An odd last digit is dropped.
std::string from_hex(const std::string& hex) {
    auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1]));
    return out;
}

// '<' is escaped too, so an escape can't be confused with plain text: "a<" and a line feed give
// "a<3C><0A>".
std::string printable(const std::string& bytes) {
    std::string out;
    char buf[8];
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '<') {
            out += static_cast<char>(c);
        } else {
            std::snprintf(buf, sizeof buf, "<%02X>", c);
            out += buf;
        }
    }
    return out;
}

// The explicit length keeps embedded NULs and leaves the terminator out of the count. Empty text
// returns early because the API rejects a length of 0.
std::wstring to_wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), &w[0], n);
    return w;
}

std::string from_wide(const std::wstring& w) {
    if (w.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

bool make_directory_u(const std::string& path) {
    note_made_u(path);
    if (CreateDirectoryW(to_wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) return true;
    size_t cut = path.find_last_of("\\/");
    if (cut == std::string::npos || cut == 0) return false;
    return make_directory_u(path.substr(0, cut)) &&
           (CreateDirectoryW(to_wide(path).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
}

bool copy_file_u(const std::string& from, const std::string& to) {
    note_made_u(to);
    return CopyFileW(to_wide(from).c_str(), to_wide(to).c_str(), FALSE);
}

bool write_file_u(const std::string& path, const std::string& bytes) {
    note_made_u(path);
    HANDLE f = CreateFileW(to_wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(f);
    return ok && done == bytes.size();
}

void make_pipe(HANDLE* read_end, HANDLE* write_end) {
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    CreatePipe(read_end, write_end, &sa, 0);
    // Only the write end may pass to children. The caller must close its own copy of it before
    // reading to the end, or the read never finishes.
    SetHandleInformation(*read_end, HANDLE_FLAG_INHERIT, 0);
}

HANDLE inheritable(HANDLE h) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return h;
}

std::FILE* g_say_to = nullptr;

void say_text(const std::string& utf8) {
    if (g_say_to) {
        std::fwrite(utf8.data(), 1, utf8.size(), g_say_to);
        return;
    }
    // -1 means not yet tested; the answer from the first call that gets here is kept for the whole
    // run.
    static int console = -1;
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (console < 0) {
        DWORD mode;
        console = GetConsoleMode(h, &mode) ? 1 : 0;
    }
    if (console && !utf8.empty()) {
        // Text still buffered by printf would otherwise appear after what WriteConsoleW writes
        // directly.
        std::fflush(stdout);
        std::wstring w = to_wide(utf8);
        DWORD done;
        if (WriteConsoleW(h, w.data(), static_cast<DWORD>(w.size()), &done, nullptr)) return;
    }
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
}

int say_f(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // The measuring pass uses up ap, so the second pass needs its own copy.
    va_list again;
    va_copy(again, ap);
    int n = std::vsnprintf(nullptr, 0, format, ap);
    va_end(ap);
    // One byte extra for the terminator vsnprintf writes; the resize below removes it. A format
    // error (n < 0) prints nothing and is returned.
    std::string text(static_cast<size_t>(n > 0 ? n : 0) + 1, '\0');
    if (n > 0) std::vsnprintf(&text[0], text.size(), format, again);
    va_end(again);
    text.resize(static_cast<size_t>(n > 0 ? n : 0));
    say_text(text);
    return n;
}
