// The hand-drawn font of the text pages, read from its text (data/font.txt): each glyph a
// character and 12 x 14 pixels of the four values 0, 2, 3, 4.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/invitation/fault.h"

namespace invitation {

constexpr int GlyphPixelsWide = 12, GlyphPixelsTall = 14;
using GlyphPixels = std::array<uint8_t, GlyphPixelsWide * GlyphPixelsTall>;

struct FontText {
    std::vector<char> characters; // character of glyph k (from 0) at [k], in drawing order
    std::vector<GlyphPixels> glyphs;

    // Index of C's glyph in drawing order, or -1 when the font has none (the space has none:
    // the program makes the blank glyph itself).
    int Index(char c) const;
};

// Called by the block builder and the font's and page text's generators. Reads TEXT, the
// font's source; faults (field "font", "line N: ..." within the text) go into FAULTS. At least
// the block's 41 glyphs must be drawn.
FontText ReadFontText(const std::string& text, Faults& faults);

} // namespace invitation
