// Reader of data/font.txt, the hand-drawn font: shared by the font generator, which
// stores the glyphs, and the page-text generator, which numbers the characters of the
// pages by the same order.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

constexpr int GlyphWidth = 12, GlyphHeight = 14, GlyphBytes = GlyphWidth * GlyphHeight;
constexpr int StoredGlyphCount = 41;
constexpr int BlankGlyph = 42; // the space; made by the program, not stored

using GlyphPixels = std::array<uint8_t, GlyphBytes>;

struct FontSource {
    std::vector<char> characters; // character of glyph k + 1 at [k]
    std::vector<GlyphPixels> glyphs;

    // Glyph number of C: 1 to 41, 42 for the space, 0 when the font has no such glyph.
    int GlyphNumber(char c) const {
        if (c == ' ') {
            return BlankGlyph;
        }
        for (size_t k = 0; k < characters.size(); ++k) {
            if (characters[k] == c) {
                return static_cast<int>(k) + 1;
            }
        }
        return 0;
    }
};

// Pixel value of a drawing character, or -1.
inline int FontPixelValue(char c) {
    switch (c) {
    case ' ':
        return 0;
    case '.':
        return 2;
    case '+':
        return 3;
    case '#':
        return 4;
    default:
        return -1;
    }
}

// Reads FILENAME; throws std::runtime_error naming the file and line of the first fault.
inline FontSource ReadFontSource(const std::string& fileName) {
    std::ifstream in(fileName);
    if (!in) {
        throw std::runtime_error("cannot open " + fileName);
    }
    auto fail = [&](int line, const std::string& what) {
        throw std::runtime_error(fileName + ":" + std::to_string(line) + ": " + what);
    };
    FontSource font;
    std::string text;
    int row = GlyphHeight; // rows of the current glyph read so far
    int lineNumber = 0;
    while (std::getline(in, text)) {
        ++lineNumber;
        if (row < GlyphHeight) {
            if (text.size() != GlyphWidth + 2 || text.front() != '|' || text.back() != '|') {
                fail(lineNumber, "a glyph row is 12 pixels between bars");
            }
            for (int x = 0; x < GlyphWidth; ++x) {
                int v = FontPixelValue(text[x + 1]);
                if (v < 0) {
                    fail(lineNumber, std::string("unknown pixel '") + text[x + 1] +
                                         "' (use ' ', '.', '+' or '#')");
                }
                font.glyphs.back()[row * GlyphWidth + x] = static_cast<uint8_t>(v);
            }
            ++row;
        } else if (text.empty() || text[0] == '#') {
            continue;
        } else if (text.size() == 7 && text.compare(0, 6, "glyph ") == 0) {
            char c = text[6];
            if (c == ' ' || font.GlyphNumber(c) != 0) {
                fail(lineNumber, std::string("glyph '") + c + "' drawn twice or is the space");
            }
            font.characters.push_back(c);
            font.glyphs.push_back(GlyphPixels{});
            row = 0;
        } else {
            fail(lineNumber, "expected \"glyph C\", a comment or an empty line");
        }
    }
    if (row < GlyphHeight) {
        fail(lineNumber, "the last glyph has fewer than 14 rows");
    }
    if (font.glyphs.size() != StoredGlyphCount) {
        throw std::runtime_error(fileName + ": " + std::to_string(font.glyphs.size()) +
                                 " glyphs drawn, the font has 41");
    }
    return font;
}
