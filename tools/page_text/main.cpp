// page_text OUTPUT SOURCE FONT_TXT [PLANAR_RESOURCE]: the six pages of our own invitation
// SOURCE laid out and numbered by the builder, as the block holds them: 1266 glyph numbers
// of the glyphs it stores from FONT_TXT (the space is the blank glyph 42). Every fault of
// the source is told with its page, line and column, and nothing is written.
//
// Previews beside OUTPUT: OUTPUT-stem_pageN.png, each page as the show draws it on the
// 320x400 screen (cell of line l, column c at x = 12c, y = 25l + 100; inks fully faded in),
// over the planar picture when its resource is given, and OUTPUT-stem.png, all six.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "hosts/common/png_writer.h"
#include "machine/monitor.h"
#include "tools/common/resource_file.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/glyph_choice.h"
#include "tools/invitation/page_lines.h"
#include "tools/invitation/source_reader.h"

using namespace invitation;

namespace {

constexpr int Pages = PageCount, Lines = PageLines, ScreenW = 320, ScreenH = 400;
constexpr int GlyphWidth = GlyphPixelsWide, GlyphHeight = GlyphPixelsTall;

using Page = std::vector<uint8_t>; // 211 glyph numbers, line by line

std::string ReadText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        throw std::runtime_error("cannot read " + fileName);
    }
    if (text.empty()) {
        throw std::runtime_error("cannot read " + fileName + " (or it is empty)");
    }
    return text;
}

// Throws the faults, one a line, each after the file's name.
void Refuse(const std::string& fileName, const Faults& faults) {
    if (faults.empty()) {
        return;
    }
    std::string all;
    for (const Fault& f : faults) {
        all += (all.empty() ? "" : "\npage_text: ") + fileName + ": " + f.message;
    }
    throw std::runtime_error(all);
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
std::vector<uint8_t> RenderPage(const Page& page, const StoredText& stored, const FontText& font,
                                Backdrop b) {
    for (int k = 1; k <= 3; ++k) {
        b.palette[k + 1][0] = b.palette[k + 1][1] = b.palette[k + 1][2] =
            static_cast<uint8_t>(63 * k / 3);
    }
    size_t position = 0;
    for (int l = 1; l <= Lines; ++l) {
        for (int c = 1; c <= PageLineLengths[l - 1]; ++c) {
            int number = page[position++];
            for (int y = 0; y < GlyphHeight; ++y) {
                for (int x = 0; x < GlyphWidth; ++x) {
                    uint8_t v = number == BlankGlyphNumber
                                    ? 0
                                    : font.glyphs[stored.glyphs[number - 1]][y * GlyphWidth + x];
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
                   const StoredText& stored, const FontText& font, const Backdrop& backdrop) {
    auto dot = output.rfind('.');
    std::string stem = dot == std::string::npos ? output : output.substr(0, dot);
    // The sheet: three pages across, two down, each pixel doubled in width, which is
    // near the 5:3 shape a pixel of this mode has on the screen.
    const int sheetW = 3 * 2 * ScreenW, sheetH = 2 * ScreenH;
    std::vector<uint8_t> sheet(static_cast<size_t>(sheetW) * sheetH * 3);
    for (int p = 0; p < Pages; ++p) {
        std::vector<uint8_t> rgb = RenderPage(pages[p], stored, font, backdrop);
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
        std::fprintf(stderr, "usage: page_text OUTPUT SOURCE FONT_TXT [PLANAR_RESOURCE]\n");
        return 64;
    }
    try {
        Faults faults;
        FontText font = ReadFontText(ReadText(argv[3]), faults);
        Refuse(argv[3], faults);
        Source source = ReadSource(ReadText(argv[2]), faults);
        std::array<ShownPage, PageCount> shown =
            LayPages(source, nullptr, font, MissingPage::Refused, faults);
        Refuse(argv[2], faults);
        StoredText stored = StoreText(shown, font, faults);
        Refuse(argv[2], faults);
        std::vector<Page> pages;
        for (int p = 0; p < Pages; ++p) {
            pages.emplace_back(stored.text.begin() + p * PageGlyphs,
                               stored.text.begin() + (p + 1) * PageGlyphs);
        }
        // The previews first: the output is the build's sign that the run is done.
        WritePreviews(argv[1], pages, stored, font, ReadBackdrop(argc == 5 ? argv[4] : ""));
        if (!WriteResourceFile(argv[1], stored.text)) {
            throw std::runtime_error(std::string("cannot write ") + argv[1]);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "page_text: %s\n", e.what());
        return 1;
    }
    return 0;
}
