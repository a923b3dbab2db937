#include "tools/invitation/source_reader.h"

#include <cctype>

namespace invitation {

namespace {

std::vector<SourceLine> SplitLines(const std::string& text) {
    std::vector<SourceLine> lines;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        // An editor on Windows ends lines with CR LF: the CR is no part of the line.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back({number, line});
        start = end + 1;
    }
    return lines;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && IsBlank(s[a])) {
        ++a;
    }
    while (b > a && IsBlank(s[b - 1])) {
        --b;
    }
    return s.substr(a, b - a);
}

bool IsBlankLine(const std::string& s) {
    return Trim(s).empty();
}

// "page N" with N written in digits, blanks around allowed: the number, or -1 when the line
// is no page line. Numbers too long to be a page read as 0 (out of range).
int PageLineNumber(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 6 || t.compare(0, 4, "page") != 0 || !IsBlank(t[4])) {
        return -1;
    }
    std::string digits = Trim(t.substr(5));
    if (digits.empty() || digits.size() > 6) {
        return digits.empty() ? -1 : 0;
    }
    int n = 0;
    for (char c : digits) {
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n;
}

std::string At(int line) {
    return "line " + std::to_string(line);
}

void Add(Faults& faults, const std::string& field, const std::string& message) {
    faults.push_back({field, message});
}

// A key line "name: value" before the first page.
void ReadKey(const SourceLine& line, size_t colon, Source& source, Faults& faults) {
    std::string name = Trim(line.text.substr(0, colon));
    std::string value = Trim(line.text.substr(colon + 1));
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    auto twice = [&](int first) {
        Add(faults, "source",
            At(line.number) + ": " + name + " is given twice (first on line " +
                std::to_string(first) + ")");
    };
    if (name == "title") {
        if (source.title) {
            twice(source.titleLine);
            return;
        }
        std::array<std::string, 4> words;
        size_t count = 0, start = 0;
        while (true) {
            size_t bar = value.find('|', start);
            std::string word =
                Trim(value.substr(start, bar == std::string::npos ? bar : bar - start));
            if (count < words.size()) {
                words[count] = word;
            }
            ++count;
            if (bar == std::string::npos) {
                break;
            }
            start = bar + 1;
        }
        if (count != words.size()) {
            Add(faults, "source",
                At(line.number) + ": the title has " + std::to_string(count) +
                    (count == 1 ? " word" : " words") +
                    ", it needs four, one for each sprite, between bars: W | W | W | W");
            return;
        }
        source.title = words;
        source.titleLine = line.number;
        return;
    }
    NamedFile* file = name == "picture"  ? &source.picture
                      : name == "reveal" ? &source.reveal
                      : name == "music"  ? &source.music
                                         : nullptr;
    if (!file) {
        Add(faults, "source",
            At(line.number) + ": unknown key \"" + name +
                "\" (the keys are title, picture, reveal and music)");
        return;
    }
    if (file->line != 0) {
        twice(file->line);
        return;
    }
    if (value.empty()) {
        Add(faults, "source", At(line.number) + ": " + name + ": names no file");
        return;
    }
    *file = {value, line.number};
}

} // namespace

Source ReadSource(const std::string& text, Faults& faults) {
    Source source;
    std::array<int, PageCount> pageLine{}; // where each page began, for "given twice"
    int page = -1; // index of the page being read; -1 before the first or after a refused one
    bool inPages = false;
    for (const SourceLine& line : SplitLines(text)) {
        int number = PageLineNumber(line.text);
        if (number >= 0) {
            inPages = true;
            page = -1;
            if (number < 1 || number > PageCount) {
                Add(faults, "source",
                    At(line.number) + ": there is no page " +
                        Trim(line.text.substr(line.text.find("page") + 4)) +
                        ": the pages are 1 to 6");
            } else if (source.pages[number - 1]) {
                Add(faults, "page " + std::to_string(number),
                    At(line.number) + ": page " + std::to_string(number) +
                        " is given twice (first on line " + std::to_string(pageLine[number - 1]) +
                        ")");
            } else {
                source.pages[number - 1].emplace();
                pageLine[number - 1] = line.number;
                page = number - 1;
            }
            continue;
        }
        if (inPages) {
            if (page < 0) {
                continue; // the lines of a page already refused
            }
            std::vector<SourceLine>& lines = *source.pages[page];
            if (static_cast<int>(lines.size()) < PageLines) {
                lines.push_back(line);
            } else if (!IsBlankLine(line.text)) {
                // Blank lines past the tenth are the gaps between pages and the file's end.
                Add(faults, "page " + std::to_string(page + 1),
                    At(line.number) + ": page " + std::to_string(page + 1) +
                        " has more than ten lines");
                page = -1; // one fault a page is enough
            }
            continue;
        }
        std::string t = Trim(line.text);
        if (t.empty() || t[0] == '#') {
            continue;
        }
        size_t colon = line.text.find(':');
        bool keyLike = colon != std::string::npos && colon > 0;
        for (size_t i = 0; keyLike && i < colon; ++i) {
            unsigned char c = static_cast<unsigned char>(line.text[i]);
            keyLike = std::isalpha(c) || IsBlank(static_cast<char>(c));
        }
        if (keyLike && !Trim(line.text.substr(0, colon)).empty()) {
            ReadKey(line, colon, source, faults);
        } else {
            Add(faults, "source",
                At(line.number) +
                    ": text before the first page: only keys (title:, picture:, reveal:, "
                    "music:), comments (#) and \"page N\" lines come before it");
        }
    }
    return source;
}

} // namespace invitation
