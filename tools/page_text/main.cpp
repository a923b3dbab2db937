// page_text OUTPUT PAGES_TXT FONT_TXT [PLANAR_RESOURCE]: turns the six pages of PAGES_TXT
// into 1266 glyph numbers, numbering the characters by the order of the glyphs in
// FONT_TXT (the space is the blank glyph 42). A line of the wrong length or a character
// without a glyph is refused with the page, line and column.
//
// Previews beside OUTPUT: OUTPUT-stem_pageN.png, each page as the show draws it on the
// 320x400 screen (cell of line l, column c at x = 12c, y = 25l + 100; inks fully faded in),
// over the planar picture when its resource is given, and OUTPUT-stem.png, all six.
#include <cstdio>
#include <fstream>
#include <vector>

#include "hosts/common/png_writer.h"
#include "machine/monitor.h"
#include "tools/font/font_source.h"

namespace {

constexpr int Pages = 6, Lines = 10, ScreenW = 320, ScreenH = 400;
constexpr int LineLengths[Lines] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};

using Page = std::vector<uint8_t>; // 211 glyph numbers, line by line

[[noreturn]] void Fail(const std::string& where, const std::string& what) {
    throw std::runtime_error(where + ": " + what);
}

std::vector<Page> ReadPages(const std::string& fileName, const FontSource& font) {
    std::ifstream in(fileName);
    if (!in) {
        throw std::runtime_error("cannot open " + fileName);
    }
    std::vector<Page> pages;
    int line = Lines; // lines of the current page read so far
    std::string text;
    for (int lineNumber = 1; std::getline(in, text); ++lineNumber) {
        std::string at = fileName + ":" + std::to_string(lineNumber);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        if (text[0] != '|') {
            if (text != "page " + std::to_string(pages.size() + 1)) {
                Fail(at, "expected \"page " + std::to_string(pages.size() + 1) +
                             "\", a comment, an empty line or a line between bars");
            }
            if (line < Lines) {
                Fail(at, "page " + std::to_string(pages.size()) + " has only " +
                             std::to_string(line) + " lines, it needs 10");
            }
            pages.emplace_back();
            line = 0;
            continue;
        }
        if (pages.empty() || line == Lines) {
            Fail(at, pages.empty()
                         ? "text before \"page 1\""
                         : "page " + std::to_string(pages.size()) + " has more than 10 lines");
        }
        std::string where =
            at + ": page " + std::to_string(pages.size()) + ", line " + std::to_string(line + 1);
        if (text.size() < 2 || text.back() != '|') {
            Fail(where, "the line must end with a bar");
        }
        std::string body = text.substr(1, text.size() - 2);
        if (static_cast<int>(body.size()) != LineLengths[line]) {
            Fail(where, std::to_string(body.size()) + " characters, the line holds " +
                            std::to_string(LineLengths[line]));
        }
        for (size_t c = 0; c < body.size(); ++c) {
            int number = font.GlyphNumber(body[c]);
            if (number == 0) {
                Fail(where + ", column " + std::to_string(c + 1),
                     std::string("no glyph for '") + body[c] + "'");
            }
            pages.back().push_back(static_cast<uint8_t>(number));
        }
        ++line;
    }
    if (pages.size() != Pages || line < Lines) {
        throw std::runtime_error(fileName + ": six pages of ten lines expected, found " +
                                 std::to_string(pages.size()) + " pages");
    }
    return pages;
}

// The planar picture's resource: stored palette (blue, green, red), then 179x203 pixels.
struct Backdrop {
    std::vector<uint8_t> indexes = std::vector<uint8_t>(ScreenW * ScreenH, 0);
    uint8_t palette[256][3] = {}; // 6-bit red, green, blue
};

Backdrop ReadBackdrop(const std::string& fileName) {
    Backdrop b;
    if (fileName.empty()) {
        return b;
    }
    constexpr int W = 179, H = 203, Left = 141;
    std::ifstream in(fileName, std::ios::binary);
    std::vector<uint8_t> bytes(768 + W * H);
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("cannot read the planar picture from " + fileName);
    }
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            b.palette[i][k] = std::min<uint8_t>(bytes[3 * i + 2 - k], 63);
        }
    }
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            b.indexes[y * ScreenW + Left + x] = bytes[768 + y * W + x];
        }
    }
    return b;
}

// Draws PAGE over the backdrop into a 320x400 RGB picture, glyphs opaque as the blit has
// them, the inks 2, 3, 4 as the greys of fade level 63.
std::vector<uint8_t> RenderPage(const Page& page, const FontSource& font, Backdrop b) {
    for (int k = 1; k <= 3; ++k) {
        b.palette[k + 1][0] = b.palette[k + 1][1] = b.palette[k + 1][2] =
            static_cast<uint8_t>(63 * k / 3);
    }
    size_t position = 0;
    for (int l = 1; l <= Lines; ++l) {
        for (int c = 1; c <= LineLengths[l - 1]; ++c) {
            int number = page[position++];
            for (int y = 0; y < GlyphHeight; ++y) {
                for (int x = 0; x < GlyphWidth; ++x) {
                    uint8_t v =
                        number == BlankGlyph ? 0 : font.glyphs[number - 1][y * GlyphWidth + x];
                    b.indexes[(25 * l + 100 + y) * ScreenW + 12 * c + x] = v;
                }
            }
        }
    }
    std::vector<uint8_t> rgb(ScreenW * ScreenH * 3);
    for (int i = 0; i < ScreenW * ScreenH; ++i) {
        for (int k = 0; k < 3; ++k) {
            rgb[3 * i + k] = DacTo8(b.palette[b.indexes[i]][k]);
        }
    }
    return rgb;
}

void WritePreviews(const std::string& output, const std::vector<Page>& pages,
                   const FontSource& font, const Backdrop& backdrop) {
    auto dot = output.rfind('.');
    std::string stem = dot == std::string::npos ? output : output.substr(0, dot);
    // The sheet: three pages across, two down, each pixel doubled in width, which is
    // near the 5:3 shape a pixel of this mode has on the screen.
    const int sheetW = 3 * 2 * ScreenW, sheetH = 2 * ScreenH;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 3);
    for (int p = 0; p < Pages; ++p) {
        std::vector<uint8_t> rgb = RenderPage(pages[p], font, backdrop);
        std::string name = stem + "_page" + std::to_string(p + 1) + ".png";
        if (!WritePng(name, ScreenW, ScreenH, rgb.data())) {
            throw std::runtime_error("cannot write " + name);
        }
        int left = (p % 3) * 2 * ScreenW, top = (p / 3) * ScreenH;
        for (int y = 0; y < ScreenH; ++y) {
            for (int x = 0; x < 2 * ScreenW; ++x) {
                for (int k = 0; k < 3; ++k) {
                    sheet[((static_cast<size_t>(top + y) * sheetW) + left + x) * 3 + k] =
                        rgb[(y * ScreenW + x / 2) * 3 + k];
                }
            }
        }
    }
    if (!WritePng(stem + ".png", sheetW, sheetH, sheet.data())) {
        throw std::runtime_error("cannot write " + stem + ".png");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: page_text OUTPUT PAGES_TXT FONT_TXT [PLANAR_RESOURCE]\n");
        return 64;
    }
    try {
        FontSource font = ReadFontSource(argv[3]);
        std::vector<Page> pages = ReadPages(argv[2], font);
        std::vector<uint8_t> bytes;
        for (const Page& p : pages) {
            bytes.insert(bytes.end(), p.begin(), p.end());
        }
        std::ofstream out(argv[1], std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
        WritePreviews(argv[1], pages, font, ReadBackdrop(argc == 5 ? argv[4] : ""));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page_text: %s\n", e.what());
        return 1;
    }
    return 0;
}
