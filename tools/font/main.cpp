// font OUTPUT FONT_TXT: stores the 41 hand-drawn glyphs of FONT_TXT, 168 bytes each, in
// drawing order. Beside OUTPUT it writes OUTPUT-stem.png: the whole set, each pixel 5
// wide and 3 tall so that it looks as on the 4:3 screen of the 320x400 mode, the inks as
// the fully faded-in greys.
#include <cstdio>
#include <vector>

#include "font_source.h"
#include "hosts/common/png_writer.h"

namespace {

void WritePreview(const std::string& fileName, const FontSource& font) {
    constexpr int ScaleX = 5, ScaleY = 3, Columns = 9, Gap = 2;
    constexpr int CellW = GlyphWidth * ScaleX + Gap, CellH = GlyphHeight * ScaleY + Gap;
    const int rows = (StoredGlyphCount + Columns - 1) / Columns;
    const int width = Columns * CellW + Gap, height = rows * CellH + Gap;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 40); // grey gaps
    // Ink 2, 3, 4 at fade level 63 are the 6-bit greys 21, 42, 63.
    const uint8_t grey[5] = {0, 0, 85, 170, 255};
    for (int k = 0; k < StoredGlyphCount; ++k) {
        int left = Gap + (k % Columns) * CellW, top = Gap + (k / Columns) * CellH;
        for (int y = 0; y < GlyphHeight * ScaleY; ++y) {
            for (int x = 0; x < GlyphWidth * ScaleX; ++x) {
                uint8_t v = grey[font.glyphs[k][(y / ScaleY) * GlyphWidth + x / ScaleX]];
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
    if (argc != 3) {
        std::fprintf(stderr, "usage: font OUTPUT FONT_TXT\n");
        return 64;
    }
    try {
        FontSource font = ReadFontSource(argv[2]);
        std::string output = argv[1];
        FILE* out = std::fopen(output.c_str(), "wb");
        bool ok = out != nullptr;
        for (const GlyphPixels& g : font.glyphs) {
            ok = ok && std::fwrite(g.data(), 1, g.size(), out) == g.size();
        }
        ok = out && std::fclose(out) == 0 && ok;
        if (!ok) {
            throw std::runtime_error("cannot write " + output);
        }
        auto dot = output.rfind('.');
        WritePreview((dot == std::string::npos ? output : output.substr(0, dot)) + ".png", font);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "font: %s\n", e.what());
        return 1;
    }
    return 0;
}
