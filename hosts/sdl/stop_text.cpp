/*
 * Builds the wording for a run-time stop as pure string work: one function words the missing-file
 * hint, the other splits text into rows no wider than the screen.
 */
#include "hosts/sdl/stop_text.h"

std::string MissingFileLine(const std::string& missing, const std::string& cwd) {
    if (missing.empty()) {
        return "";
    }
    return "tovrainv: " + missing + " was looked for in " + cwd +
           " and is not there; run the program where it was built: cd build && ./tovrainv.exe";
}

std::vector<std::string> ScreenLines(const std::string& text, size_t columns) {
    std::vector<std::string> lines;
    size_t at = 0;
    // A final line break adds no empty row, but blank lines inside are kept: "a\n\nb\n" gives "a",
    // "", "b".
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? end : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        while (line.size() > columns) {
            // The search starts one past the last column, so a word that exactly fills the row
            // stays whole: with 5 columns, "hello world" gives "hello" and "world".
            size_t cut = line.rfind(' ', columns);
            if (cut == std::string::npos || cut == 0) {
                lines.push_back(line.substr(0, columns));
                line = line.substr(columns);
                continue;
            }
            size_t headEnd = line.find_last_not_of(' ', cut);
            // The spaces around the break are dropped, so the next row starts with a word.
            size_t tail = line.find_first_not_of(' ', cut);
            lines.push_back(line.substr(0, headEnd == std::string::npos ? 0 : headEnd + 1));
            line = tail == std::string::npos ? "" : line.substr(tail);
        }
        lines.push_back(line);
    }
    return lines;
}
