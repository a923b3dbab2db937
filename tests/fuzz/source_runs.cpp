#include "tests/fuzz/source_runs.h"

#include <algorithm>

#include "tools/invitation/font_text.h"
#include "tools/invitation/glyph_choice.h"
#include "tools/invitation/own_text.h"
#include "tools/invitation/page_lines.h"
#include "tools/invitation/source_reader.h"

using namespace invitation;

namespace {

std::string FaultMistake(const Faults& faults) {
    for (const Fault& f : faults) {
        if (f.field.empty() || f.message.empty() || f.message.find('\n') != std::string::npos) {
            return "a fault without its field or in more than one line: [" + f.field + "] " +
                   f.message;
        }
    }
    return "";
}

} // namespace

std::string SourceReadMistake(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const FontText font = [] {
        Faults faults;
        return ReadFontText(OwnFontText, faults);
    }();
    Faults faults;
    Source source = ReadSource(text, faults);
    for (int p = 0; p < PageCount; ++p) {
        if (source.pages[p] && source.pages[p]->size() > static_cast<size_t>(PageLines)) {
            return "page " + std::to_string(p + 1) + " kept more than ten lines";
        }
    }
    std::array<ShownPage, PageCount> pages =
        LayPages(source, nullptr, font, MissingPage::Blank, faults);
    for (int p = 0; p < PageCount; ++p) {
        for (int l = 0; l < PageLines; ++l) {
            const std::string& line = pages[p][l];
            if (line.size() != PageLineLengths[l]) {
                return "page " + std::to_string(p + 1) + " line " + std::to_string(l + 1) +
                       " is laid out " + std::to_string(line.size()) + " long";
            }
            for (char c : line) {
                if (c != ' ' && font.Index(c) < 0) {
                    return "a character outside the font shown on page " + std::to_string(p + 1);
                }
            }
        }
    }
    const size_t before = faults.size();
    StoredText stored = StoreText(pages, font, faults);
    if (std::string mistake = FaultMistake(faults); !mistake.empty()) {
        return mistake;
    }
    if (faults.size() != before) {
        return stored.text.empty() ? "" : "a page text made beside a fault of the glyphs";
    }
    if (stored.glyphs.size() != 41 || !std::is_sorted(stored.glyphs.begin(), stored.glyphs.end()) ||
        std::adjacent_find(stored.glyphs.begin(), stored.glyphs.end()) != stored.glyphs.end() ||
        stored.font.size() != 41u * 168u ||
        stored.text.size() != static_cast<size_t>(PageTextSize)) {
        return "the stored glyphs or text have the wrong shape";
    }
    size_t at = 0;
    for (const ShownPage& page : pages) {
        for (const std::string& line : page) {
            for (char c : line) {
                const uint8_t number = stored.text[at++];
                const char back = number == BlankGlyphNumber ? ' '
                                  : number >= 1 && number <= 41
                                      ? font.characters[stored.glyphs[number - 1]]
                                      : '\0';
                if (back != c) {
                    return "the page text does not read back as the pages";
                }
            }
        }
    }
    return "";
}

std::vector<FuzzSeed> SourceSeeds() {
    auto seed = [](const char* name, const std::string& text) {
        return FuzzSeed{name, std::vector<uint8_t>(text.begin(), text.end())};
    };
    return {
        seed("own.txt", OwnSourceText),
        seed("keys.txt", "# keys\ntitle: A | B | C | D\npicture: p.png\nreveal: r.jpg\n"
                         "music: m.mod\npage 1\nHELLO\n"),
        seed("crlf.txt", "page 2\r\n|  KEPT  |\r\nbare line\r\n\r\n"),
        seed("faults.txt", "colour: red\ntitle: A | B\nHELLO\npage 9\npage 2\n50% OFF\n"
                           "page 2\n|open\n123456789012345678901234567890\n"),
        seed("many.txt", "page 1\nABCDEFGHIJKLMN\nOPQRSTUVWXYZ012\n3456789.,-:!?'\"\n"
                         "/@&()+#=;\n"),
        seed("utf8.txt", "page 3\nZ\xC3\xBCRICH \xE2\x82\xAC\n\xFF\xFE\n"),
        seed("eleven.txt", "page 6\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n\n\n11\n"),
    };
}
