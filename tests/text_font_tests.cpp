// The text mode's character generator: the glyphs at their code page 437 codes, and the
// build's converter that makes them from a console font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "machine/text_font.h"
#include "tests/support/fixture_block.h"
#include "tests/support/tool_run.h"

namespace {

TEST(TextFont, AsciiGlyphsSitAtTheirCodes) {
    // Blank cells.
    for (int code : {0x00, 0x20}) {
        for (int y = 0; y < 16; ++y) {
            EXPECT_EQ(TextFont[code][y], 0) << code;
        }
    }
    // Every printable ASCII character has its own, non-empty glyph.
    std::set<std::vector<uint8_t>> seen;
    for (int code = 0x21; code < 0x7F; ++code) {
        std::vector<uint8_t> glyph(TextFont[code], TextFont[code] + 16);
        EXPECT_NE(glyph, std::vector<uint8_t>(16, 0)) << char(code);
        EXPECT_TRUE(seen.insert(glyph).second) << char(code) << " repeats another glyph";
    }
    // Shapes that give the position away: the underscore below the baseline of the
    // capitals, the hyphen a stroke between their top and bottom, the bar one column.
    auto inkRows = [](int code) {
        std::vector<int> rows;
        for (int y = 0; y < 16; ++y) {
            if (TextFont[code][y] != 0) {
                rows.push_back(y);
            }
        }
        return rows;
    };
    std::vector<int> capital = inkRows('A'), underscore = inkRows('_'), hyphen = inkRows('-');
    ASSERT_FALSE(capital.empty());
    ASSERT_FALSE(underscore.empty());
    ASSERT_FALSE(hyphen.empty());
    EXPECT_LE(underscore.size(), 2u);
    EXPECT_GT(underscore.front(), capital.back());
    EXPECT_LE(hyphen.size(), 2u);
    EXPECT_GT(hyphen.front(), capital.front());
    EXPECT_LT(hyphen.back(), capital.back());
    std::vector<int> bar = inkRows('|');
    EXPECT_GE(bar.size(), 8u);
    for (int y : bar) {
        EXPECT_EQ(TextFont['|'][y], TextFont['|'][bar.front()]) << y;
    }
}

TEST(TextFont, CodePageGraphicsSitAtTheirCodes) {
    // Full block, lower half, upper half, left half.
    for (int y = 0; y < 16; ++y) {
        EXPECT_EQ(TextFont[0xDB][y], 0xFF) << y;
        EXPECT_EQ(TextFont[0xDD][y], 0xF0) << y;
    }
    EXPECT_EQ(TextFont[0xDC][15], 0xFF);
    EXPECT_EQ(TextFont[0xDC][0], 0x00);
    EXPECT_EQ(TextFont[0xDF][0], 0xFF);
    EXPECT_EQ(TextFont[0xDF][15], 0x00);
    // The single horizontal line runs the full width on its rows only; the vertical line
    // is the same in every row.
    for (int y = 0; y < 16; ++y) {
        EXPECT_TRUE(TextFont[0xC4][y] == 0 || TextFont[0xC4][y] == 0xFF) << y;
        EXPECT_EQ(TextFont[0xB3][y], TextFont[0xB3][0]) << y;
    }
    EXPECT_NE(TextFont[0xB3][0], 0);
}

// The converter of the build, run on small console fonts made here: glyph G has row 0 = G,
// and the Unicode table lists for it the ASCII character 20h + (G + 100) mod 95, so that no
// character sits at its own position.
struct FontFile {
    std::vector<uint8_t> Bytes;
};

int AsciiGlyph(int code) {
    return ((code - 0x20 - 100) % 95 + 95) % 95;
}

std::vector<uint8_t> GlyphRows(int g, int height) {
    std::vector<uint8_t> rows(static_cast<size_t>(height));
    for (int r = 0; r < height; ++r) {
        rows[r] = static_cast<uint8_t>(r == 0 ? g : (g * 7 + r * 13) & 0xFF);
    }
    return rows;
}

// Version 1, 256 glyphs, UCS-2 table (or none). Glyph 200 is the full block, glyph 201 the
// Greek beta; glyph 10 also draws an "A" with a combining accent (a sequence, which must not
// make it the glyph of "A").
FontFile Psf1(bool table, int height = 16, bool withA = true) {
    FontFile f;
    f.Bytes = {0x36, 0x04, static_cast<uint8_t>(table ? 0x02 : 0x00), static_cast<uint8_t>(height)};
    for (int g = 0; g < 256; ++g) {
        std::vector<uint8_t> rows = GlyphRows(g, height);
        f.Bytes.insert(f.Bytes.end(), rows.begin(), rows.end());
    }
    if (!table) {
        return f;
    }
    auto put = [&](uint16_t c) {
        f.Bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        f.Bytes.push_back(static_cast<uint8_t>(c >> 8));
    };
    for (int g = 0; g < 256; ++g) {
        if (g < 95 && (withA || 0x20 + (g + 100) % 95 != 'A')) {
            put(static_cast<uint16_t>(0x20 + (g + 100) % 95));
        }
        if (g == 200) {
            put(0x2588);
        }
        if (g == 201) {
            put(0x03B2);
        }
        if (g == 10) {
            put(0xFFFE);
            put(0x0041);
            put(0x0301);
        }
        put(0xFFFF);
    }
    return f;
}

// Version 2 with the same glyphs and a UTF-8 table.
FontFile Psf2() {
    FontFile f;
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            f.Bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    f.Bytes = {0x72, 0xB5, 0x4A, 0x86};
    for (uint32_t v : {0u, 32u, 1u, 256u, 16u, 16u, 8u}) {
        le32(v);
    }
    for (int g = 0; g < 256; ++g) {
        std::vector<uint8_t> rows = GlyphRows(g, 16);
        f.Bytes.insert(f.Bytes.end(), rows.begin(), rows.end());
    }
    for (int g = 0; g < 256; ++g) {
        if (g < 95) {
            f.Bytes.push_back(static_cast<uint8_t>(0x20 + (g + 100) % 95));
        }
        if (g == 200) {
            f.Bytes.insert(f.Bytes.end(), {0xE2, 0x96, 0x88});
        }
        if (g == 201) {
            f.Bytes.insert(f.Bytes.end(), {0xCE, 0xB2});
        }
        if (g == 10) {
            f.Bytes.insert(f.Bytes.end(), {0xFE, 0x41, 0xCC, 0x81});
        }
        f.Bytes.push_back(0xFF);
    }
    return f;
}

const std::string Converter = TOVRA_BUILD_DIR "/text_font";

// FONT's bytes written to DIR/font.psf (gzip-compressed, as DIR/font.psf.gz, when GZIP);
// returns the file's path.
std::string WriteFont(const std::string& dir, const FontFile& font, bool gzip) {
    std::string in = dir + "/font.psf";
    {
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(font.Bytes.data()),
                   static_cast<std::streamsize>(font.Bytes.size()));
    }
    if (gzip) {
        EXPECT_EQ(std::system(("gzip -f '" + in + "'").c_str()), 0);
        in += ".gz";
    }
    return in;
}

// The 256 glyphs of the converter's output OUT.
std::vector<std::vector<uint8_t>> ReadGlyphs(const std::string& out) {
    std::vector<std::vector<uint8_t>> glyphs;
    std::ifstream file(out);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("    {0x", 0) != 0) {
            continue;
        }
        std::vector<uint8_t> rows;
        for (size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2)) {
            rows.push_back(static_cast<uint8_t>(std::stoi(line.substr(at + 2, 2), nullptr, 16)));
        }
        glyphs.push_back(rows);
    }
    return glyphs;
}

struct FontCase {
    const char* Name;
    FontFile Font;
    bool Gzip;
    const char* Refusal; // the converter's message, nullptr when it takes the font
    bool Table = true;   // glyphs placed through the table (else by position)
};

TEST(TextFontConverter, PlacesGlyphsThroughTheUnicodeTable) {
    FontFile truncated = Psf1(true);
    truncated.Bytes.resize(2000);
    const std::vector<FontCase> cases = {
        {"version 1 with a table", Psf1(true), false, nullptr},
        {"version 2, compressed", Psf2(), true, nullptr},
        {"version 1 without a table: by position", Psf1(false), false, nullptr, false},
        {"no glyph for A", Psf1(true, 16, false), false, "no glyph for the ASCII character 'A'"},
        {"14 rows high", Psf1(true, 14), false, "the text mode needs a font 16 rows high"},
        {"cut off in the glyphs", truncated, false, "glyph data runs past the end of the file"},
        {"not a console font", FontFile{std::vector<uint8_t>(5000, 0x20)}, false,
         "not a PC Screen Font"},
    };
    for (const FontCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string dir = MakeTempDir("text_font");
        const std::string in = WriteFont(dir, c.Font, c.Gzip), out = dir + "/font.cpp";
        if (c.Refusal) {
            ExpectRefusal(Converter, {in, out}, {out}, c.Refusal);
            std::filesystem::remove_all(dir);
            continue;
        }
        const ToolResult r = RunProgram(Converter, {in, out});
        ASSERT_EQ(r.Status, 0) << r.Stderr;
        const std::vector<std::vector<uint8_t>> glyphs = ReadGlyphs(out);
        std::filesystem::remove_all(dir);
        ASSERT_EQ(glyphs.size(), 256u);
        for (int code = 0x20; code < 0x7F; ++code) {
            int g = c.Table ? AsciiGlyph(code) : code;
            EXPECT_EQ(glyphs[code], GlyphRows(g, 16)) << char(code);
        }
        if (c.Table) {
            EXPECT_EQ(glyphs[0xDB], GlyphRows(200, 16)); // full block
            EXPECT_EQ(glyphs[0xE1], GlyphRows(201, 16)); // sharp s drawn as beta
            EXPECT_EQ(glyphs[0x00], std::vector<uint8_t>(16, 0));
        }
    }
}

} // namespace
