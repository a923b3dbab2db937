#include "tools/invitation/page_lines.h"

#include <cstdio>

namespace invitation {

namespace {

// Decodes UTF-8 so that a writer's "ü" is one character, counted and named as such; a byte
// that starts no valid sequence stands for itself as U+FFFD.
std::vector<char32_t> CodePoints(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1F)
                     : extra == 2 ? (b & 0x0F)
                                  : (b & 0x07);
        bool ok = extra >= 0 && i + static_cast<size_t>(extra) < s.size();
        for (int k = 1; ok && k <= extra; ++k) {
            unsigned char n = static_cast<unsigned char>(s[i + k]);
            ok = (n >> 6) == 2;
            c = (c << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        out.push_back(c);
        i += static_cast<size_t>(extra) + 1;
    }
    return out;
}

// How a character is named in a message: 'x' for a printable one, else its code.
std::string Name(char32_t c) {
    if (c >= 0x20 && c < 0x7F && c != '\'') {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    if (c == '\'') {
        return "\"'\"";
    }
    if (c == '\t') {
        return "a tab";
    }
    if (c == 0xFFFD) {
        return "a byte that is no UTF-8 character";
    }
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    return code;
}

std::vector<char32_t> Trimmed(const std::vector<char32_t>& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) {
        ++a;
    }
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) {
        --b;
    }
    return {s.begin() + static_cast<long>(a), s.begin() + static_cast<long>(b)};
}

} // namespace

ShownPage LayPage(int page, const std::vector<SourceLine>& lines, const FontText& font,
                  Faults& faults) {
    ShownPage shown;
    for (int l = 0; l < PageLines; ++l) {
        const int room = PageLineLengths[l];
        shown[l] = std::string(static_cast<size_t>(room), ' ');
        if (l >= static_cast<int>(lines.size())) {
            continue;
        }
        const std::string place =
            "page " + std::to_string(page) + ", line " + std::to_string(l + 1);
        const std::string field = "page " + std::to_string(page) + " line " + std::to_string(l + 1);
        std::vector<char32_t> text = CodePoints(lines[l].text);
        std::vector<char32_t> trimmed = Trimmed(text);
        std::vector<char32_t> body;
        if (!trimmed.empty() && trimmed.front() == '|') {
            if (trimmed.size() < 2 || trimmed.back() != '|') {
                faults.push_back({field, place + " starts with a bar but does not end with one"});
                continue;
            }
            body.assign(trimmed.begin() + 1, trimmed.end() - 1);
        } else {
            body = trimmed;
        }
        if (static_cast<int>(body.size()) > room) {
            int over = static_cast<int>(body.size()) - room;
            faults.push_back({field, place + " is " + std::to_string(over) +
                                         (over == 1 ? " character" : " characters") +
                                         " too long: it has room for " + std::to_string(room)});
        }
        for (size_t c = 0; c < body.size(); ++c) {
            char32_t ch = body[c];
            if (ch >= 'a' && ch <= 'z') {
                ch = ch - 'a' + 'A';
            }
            bool has = ch == ' ' || (ch < 0x80 && font.Index(static_cast<char>(ch)) >= 0);
            if (!has) {
                faults.push_back({field, place + ", column " + std::to_string(c + 1) +
                                             ": the font has no " + Name(body[c])});
                continue;
            }
            if (static_cast<int>(c) < room) {
                shown[l][c] = static_cast<char>(ch);
            }
        }
    }
    return shown;
}

std::array<ShownPage, PageCount> LayPages(const Source& source, const Source* fallback,
                                          const FontText& font, MissingPage missing,
                                          Faults& faults) {
    std::array<ShownPage, PageCount> pages;
    for (int p = 0; p < PageCount; ++p) {
        const auto& given = source.pages[p] || !fallback ? source.pages[p] : fallback->pages[p];
        if (!given && missing == MissingPage::Refused) {
            faults.push_back({"source", "page " + std::to_string(p + 1) + " is not given"});
            continue;
        }
        pages[p] = LayPage(p + 1, given ? *given : std::vector<SourceLine>{}, font, faults);
    }
    return pages;
}

} // namespace invitation
