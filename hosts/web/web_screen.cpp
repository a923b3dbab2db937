// The text screen read back as the user sees it: the rate menu and the question for taps and
// for the page's controls, all rows for assistive technology; the text pages from the stored
// page text, as the program draws them.
#include <algorithm>
#include <cstring>

#include "hosts/common/bios_keys.h"
#include "hosts/web/web_glyph_names.h"
#include "hosts/web/web_screen.h"
#include "machine/cp437.h"
#include "main/dialogue.h"
#include "scenes/scene_data.h"
#include "scenes/scenes.h"

namespace {

constexpr uint16_t SpaceWord = 0x3920;
constexpr uint16_t YesWord = 0x1579; // "y" on its key
constexpr int Columns = 80, Rows = 25;

// True when the cells of ROW begin with the characters of LINE.
bool RowBegins(const uint16_t* row, const char* line) {
    size_t n = std::strlen(line);
    if (n == 0 || n > Columns) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        if ((row[i] & 0xFF) != static_cast<uint8_t>(line[i])) {
            return false;
        }
    }
    return true;
}

// The word of digit key D ('1'..'9', '0' after '9' on the keyboard's top row).
uint16_t DigitWord(char d) {
    uint8_t scan = d == '0' ? 0x0B : static_cast<uint8_t>(0x02 + (d - '1'));
    return KeyWord(scan, static_cast<uint8_t>(d));
}

// The rate menu's choice whose line ROW begins with, or null.
const RateChoice* RateOfRow(const uint16_t* row) {
    for (const RateChoice& choice : RateTable) {
        if (RowBegins(row, choice.MenuLine)) {
            return &choice;
        }
    }
    return nullptr;
}

// Appends C (below U+10000, as every code page 437 character is) to OUT in UTF-8.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A line without its trailing blanks; empty when it holds none but blanks.
std::string Trimmed(std::string line) {
    size_t end = line.find_last_not_of(' ');
    line.resize(end == std::string::npos ? 0 : end + 1);
    return line;
}

} // namespace

const char GlyphCharacters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-:!";
static_assert(sizeof GlyphCharacters - 1 == BlankGlyphNumber - 1, "a character per stored glyph");

uint16_t TapWord(bool textMode, const uint16_t* text, int row) {
    if (!textMode) {
        return SpaceWord;
    }
    if (row < 0 || row >= Rows) {
        return 0;
    }
    const uint16_t* cells = text + row * Columns;
    if (const RateChoice* choice = RateOfRow(cells)) {
        return DigitWord(choice->Key);
    }
    return RowBegins(cells, QuestionLine) ? YesWord : 0;
}

ScreenText ReadTextScreen(const uint16_t* text) {
    ScreenText screen;
    bool question = false;
    for (int row = 0; row < Rows; ++row) {
        const uint16_t* cells = text + row * Columns;
        std::string line;
        // NUL and the blank show as nothing; every other code as its glyph's character.
        for (int column = 0; column < Columns; ++column) {
            uint8_t code = static_cast<uint8_t>(cells[column] & 0xFF);
            AppendUtf8(line, code == 0 || code == 0xFF ? U' ' : Cp437Unicode[code]);
        }
        line = Trimmed(line);
        if (!line.empty()) {
            screen.Lines.push_back(line);
        }
        question = question || RowBegins(cells, QuestionLine);
        if (const RateChoice* choice = RateOfRow(cells)) {
            screen.Rates.push_back({DigitWord(choice->Key), choice->Rate});
        }
    }
    screen.Step = !screen.Rates.empty() ? KeyStep::Rate
                  : question            ? KeyStep::Question
                                        : KeyStep::Other;
    return screen;
}

std::vector<std::string> PageTextLines(const uint8_t* glyphs, size_t size, int page,
                                       const uint8_t* font, size_t fontSize) {
    char names[BlankGlyphNumber];
    std::copy(GlyphCharacters, GlyphCharacters + BlankGlyphNumber - 1, names);
    const size_t glyphBytes = GlyphFont.Bytes();
    for (size_t k = 0; font && (k + 1) * glyphBytes <= fontSize && k + 1 < BlankGlyphNumber; ++k) {
        const uint64_t hash = GlyphHash(font + k * glyphBytes, glyphBytes);
        for (size_t n = 0; n < FontGlyphNameCount; ++n) {
            if (FontGlyphNames[n].Hash == hash) {
                names[k] = FontGlyphNames[n].Character;
            }
        }
    }
    std::vector<std::string> lines;
    if (page < 0 || page >= PageCount || size < static_cast<size_t>(page + 1) * PageGlyphs) {
        return lines;
    }
    const uint8_t* at = glyphs + static_cast<size_t>(page) * PageGlyphs;
    const uint8_t* end = glyphs + size;
    // The glyphs of a page follow each other line by line, as the program lays them out.
    for (uint8_t length : LineLengths) {
        std::string line;
        for (int i = 0; i < length && at < end; ++i) {
            uint8_t g = *at++;
            line += g >= 1 && g < BlankGlyphNumber ? names[g - 1] : ' ';
        }
        line = Trimmed(line);
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}
