// How Windows and cmd.exe read a start that goes through cmd.exe, as they
// document it: a batch file named as CreateProcess's application runs as
// `cmd /c ` and the command line, no quotes added; cmd.exe reads what
// follows /c by the quote rule that `cmd /?` gives. The fake platform reads
// every creation so, and the end-to-end rows read the line that a stand-in
// cmd.exe received so. Plain byte strings; no system call.
#pragma once
#include <functional>
#include <string>

struct cmd_reading {
    bool runs = false;     // a /c was found: cmd.exe runs `command`
    std::string command;   // what follows /c, after the quote rule
    std::string file;      // the file the command's first word names
};

// A batch file by the system's reading of its name: the dots and spaces
// that end a name are dropped before the extension is read.
inline bool names_batch_file(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    if (name.size() < 4) return false;
    std::string ext = name.substr(name.size() - 4);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return ext == ".bat" || ext == ".cmd";
}

namespace cmd_reading_detail {

inline bool is_space(char c) { return c == ' ' || c == '\t'; }

// The quotes stay only without /s, when there are exactly two, with
// whitespace and none of &<>()@^| between them, around the name of a file;
// otherwise, when the text begins with a quote, that quote and the last
// one go, and the text after the last one stays.
inline std::string quote_rule(std::string text, bool s_switch,
                              const std::function<bool(const std::string&)>& is_file) {
    size_t start = 0;
    while (start < text.size() && is_space(text[start])) start++;
    text.erase(0, start);
    size_t first = text.find('"'), last = text.rfind('"');
    size_t quotes = 0;
    for (char c : text) quotes += c == '"';
    if (!s_switch && quotes == 2) {
        std::string between = text.substr(first + 1, last - first - 1);
        bool special = between.find_first_of("&<>()@^|") != std::string::npos;
        bool space = between.find_first_of(" \t") != std::string::npos;
        if (!special && space && is_file(between)) return text;
    }
    if (!text.empty() && text[0] == '"') {
        if (last > 0) text.erase(last, 1);
        text.erase(0, 1);
    }
    return text;
}

// The file a command's first word names: up to the closing quote, or to
// whitespace or one of cmd.exe's special characters.
inline std::string first_word(const std::string& command) {
    if (!command.empty() && command[0] == '"') {
        size_t close = command.find('"', 1);
        return command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return command.substr(0, command.find_first_of(" \t&<>()@^|"));
}

}  // namespace cmd_reading_detail

// cmd.exe's reading of its own command line: the first word is its name,
// then switches up to /c, and the command after it.
inline cmd_reading read_cmd_line(const std::string& line, const std::function<bool(const std::string&)>& is_file) {
    using namespace cmd_reading_detail;
    cmd_reading r;
    size_t i = 0;
    if (!line.empty() && line[0] == '"') {
        i = line.find('"', 1);
        i = i == std::string::npos ? line.size() : i + 1;
    } else {
        while (i < line.size() && !is_space(line[i])) i++;
    }
    bool s_switch = false;
    for (;;) {
        while (i < line.size() && is_space(line[i])) i++;
        if (i + 1 >= line.size() || line[i] != '/') return r;  // no /c: nothing is run
        char sw = line[i + 1];
        if (sw >= 'A' && sw <= 'Z') sw = static_cast<char>(sw + 32);
        i += 2;
        if (sw == 's') s_switch = true;
        if (sw == 'c') break;
        while (i < line.size() && !is_space(line[i]) && line[i] != '/') i++;
    }
    r.runs = true;
    r.command = quote_rule(line.substr(i), s_switch, is_file);
    r.file = first_word(r.command);
    return r;
}
