// font OUTPUT FONT_TXT SOURCE: stores the 41 glyphs of FONT_TXT that the block holds for our
// own invitation SOURCE (those its pages use, made up to 41 in font order), 168 bytes each.
// Beside OUTPUT it writes OUTPUT-stem.png: the font's whole repertoire in drawing order, each
// pixel 5 wide and 3 tall so that it looks as on the 4:3 screen of the 320x400 mode, the inks
// as the fully faded-in greys, the glyphs our block does not store on a lighter ground.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "hosts/common/png_writer.h"
#include "tools/common/resource_file.h"
#include "tools/invitation/font_text.h"
#include "tools/invitation/glyph_choice.h"
#include "tools/invitation/page_lines.h"
#include "tools/invitation/source_reader.h"

using namespace invitation;

namespace {

std::string ReadText(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot open " + fileName);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Refuse(const std::string& fileName, const Faults& faults) {
    std::string all;
    for (const Fault& f : faults) {
        all += (all.empty() ? "" : "\nfont: ") + fileName + ": " + f.message;
    }
    if (!all.empty()) {
        throw std::runtime_error(all);
    }
}

void WritePreview(const std::string& fileName, const FontText& font, const StoredText& stored) {
    constexpr int ScaleX = 5, ScaleY = 3, Columns = 9, Gap = 2;
    constexpr int CellW = GlyphPixelsWide * ScaleX + Gap, CellH = GlyphPixelsTall * ScaleY + Gap;
    const int count = static_cast<int>(font.glyphs.size());
    const int rows = (count + Columns - 1) / Columns;
    const int width = Columns * CellW + Gap, height = rows * CellH + Gap;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 40); // grey gaps
    std::vector<bool> isStored(font.glyphs.size(), false);
    for (int k : stored.glyphs) {
        isStored[k] = true;
    }
    // Ink 2, 3, 4 at fade level 63 are the 6-bit greys 21, 42, 63.
    const uint8_t grey[5] = {0, 0, 85, 170, 255};
    for (int k = 0; k < count; ++k) {
        int left = Gap + (k % Columns) * CellW, top = Gap + (k / Columns) * CellH;
        for (int y = 0; y < GlyphPixelsTall * ScaleY; ++y) {
            for (int x = 0; x < GlyphPixelsWide * ScaleX; ++x) {
                uint8_t v = grey[font.glyphs[k][(y / ScaleY) * GlyphPixelsWide + x / ScaleX]];
                if (v == 0 && !isStored[k]) {
                    v = 24;
                }
                uint8_t* px = &rgb[(static_cast<size_t>(top + y) * width + left + x) * 3];
                px[0] = px[1] = px[2] = v;
            }
        }
    }
    if (!WritePng(fileName, width, height, rgb.data())) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: font OUTPUT FONT_TXT SOURCE\n");
        return 64;
    }
    std::string output = argv[1];
    try {
        Faults faults;
        FontText font = ReadFontText(ReadText(argv[2]), faults);
        Refuse(argv[2], faults);
        Source source = ReadSource(ReadText(argv[3]), faults);
        std::array<ShownPage, PageCount> pages =
            LayPages(source, nullptr, font, MissingPage::Blank, faults);
        StoredText stored = StoreText(pages, font, faults);
        Refuse(argv[3], faults);
        // The preview first: the output is the build's sign that the run is done.
        auto dot = output.rfind('.');
        WritePreview((dot == std::string::npos ? output : output.substr(0, dot)) + ".png", font,
                     stored);
        if (!WriteResourceFile(output, stored.font)) {
            throw std::runtime_error("cannot write " + output);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "font: %s\n", e.what());
        return 1;
    }
    return 0;
}
