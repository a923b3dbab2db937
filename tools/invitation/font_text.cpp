#include "tools/invitation/font_text.h"

#include "scenes/scene_data.h"

namespace invitation {

static_assert(GlyphPixelsWide == GlyphFontFormat.Width &&
              GlyphPixelsTall == GlyphFontFormat.Height);

int FontText::Index(char c) const {
    for (size_t k = 0; k < characters.size(); ++k) {
        if (characters[k] == c) {
            return static_cast<int>(k);
        }
    }
    return -1;
}

namespace {

// Pixel value of a drawing character, or -1.
int PixelValue(char c) {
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

} // namespace

FontText ReadFontText(const std::string& text, Faults& faults) {
    FontText font;
    const size_t before = faults.size();
    auto fail = [&](int line, const std::string& what) {
        faults.push_back({"font", "line " + std::to_string(line) + ": " + what});
    };
    int row = GlyphPixelsTall; // rows of the current glyph read so far
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (row < GlyphPixelsTall) {
            if (line.size() != GlyphPixelsWide + 2 || line.front() != '|' || line.back() != '|') {
                fail(lineNumber, "a glyph row is 12 pixels between bars");
                row = GlyphPixelsTall;
                continue;
            }
            for (int x = 0; x < GlyphPixelsWide; ++x) {
                int v = PixelValue(line[x + 1]);
                if (v < 0) {
                    fail(lineNumber, std::string("unknown pixel '") + line[x + 1] +
                                         "' (use ' ', '.', '+' or '#')");
                    v = 0;
                }
                font.glyphs.back()[row * GlyphPixelsWide + x] = static_cast<uint8_t>(v);
            }
            ++row;
        } else if (line.empty() || line[0] == '#') {
            continue;
        } else if (line.size() == 7 && line.compare(0, 6, "glyph ") == 0) {
            char c = line[6];
            if (c == ' ' || font.Index(c) >= 0) {
                fail(lineNumber, std::string("glyph '") + c + "' drawn twice or is the space");
            }
            font.characters.push_back(c);
            font.glyphs.push_back(GlyphPixels{});
            row = 0;
        } else {
            fail(lineNumber, "expected \"glyph C\", a comment or an empty line");
        }
    }
    if (row < GlyphPixelsTall) {
        fail(lineNumber, "the last glyph has fewer than 14 rows");
    }
    if (faults.size() == before && static_cast<int>(font.glyphs.size()) < GlyphFontFormat.Count) {
        faults.push_back(
            {"font", std::to_string(font.glyphs.size()) + " glyphs drawn, the block holds 41"});
    }
    return font;
}

} // namespace invitation
