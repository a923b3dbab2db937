// Writes the planar-picture resource: palette and a 179x203 picture of a ringed planet
// over a nebula. It stands at the right of the planar 320x400 screen, whose rows are
// shown 0.6 times as tall as its columns are wide, and the invitation's text runs over
// its lower left, so that part is kept dark. Palette entries 2, 3 and 4 are the text's
// greys and no pixel uses them.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/gen_math.h"
#include "tools/common/picture.h"
#include "tools/common/quantize.h"
#include "tools/planar_picture/space.h"

using namespace gen;

namespace {

// The whole planar screen as the text pages show it: the picture at column 141, and text
// cells (a plain block standing for a glyph) where the pages put them.
void WriteScreenPreview(const std::string& path, const Indexed& picture, const Palette6& palette) {
    Indexed screen(320, 400);
    for (int y = 0; y < PlanarHeight; ++y) {
        for (int x = 0; x < PlanarWidth; ++x) {
            screen.At(141 + x, y) = picture.At(x, y);
        }
    }
    Palette6 shown = palette;
    const int lineLengths[10] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};
    for (int l = 1; l <= 10; ++l) {
        for (int c = 1; c <= lineLengths[l - 1]; ++c) {
            for (int j = 0; j < 14; ++j) {
                for (int i = 0; i < 12; ++i) {
                    bool ink = i >= 2 && i <= 9 && j >= 2 && j <= 11 && (i + j + c) % 5 != 0;
                    screen.At(12 * c + i, 25 * l + 100 + j) = ink ? (j < 5 ? 4 : 3) : 0;
                }
            }
        }
    }
    WritePreview(path, screen, shown, 960, 720);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: planar_picture OUTPUT\n");
        return 64;
    }
    std::string output = argv[1];
    Image image = Render(PlanarWidth, PlanarHeight, 4,
                         [](double x, double y) { return ClampRgb(ShadeSpace(x, y)); });

    Palette6 palette;
    SlotRoles roles;
    roles.fill(Slot::Free);
    roles[0] = Slot::Fixed; // black, the screen around the picture
    palette.Set(2, 20, 20, 20);
    palette.Set(3, 41, 41, 41);
    palette.Set(4, 63, 63, 63);
    roles[2] = roles[3] = roles[4] = Slot::Reserved; // the text's ink
    std::vector<Sample> samples;
    AddSamples(image, samples);
    FitPalette(samples, roles, 63, palette);
    Indexed picture = Dither(image, palette, roles);

    if (!CheckPalette("planar_picture", palette, 63)) {
        return 1;
    }
    if (!WriteResource(output, palette, {&picture})) {
        std::fprintf(stderr, "planar_picture: cannot write %s\n", output.c_str());
        return 1;
    }
    // The picture as shown (rows 0.6 of a column), in true colour, and the whole screen.
    WritePreview(SiblingPath(output, "_shown.png"), picture, palette, 179 * 4, 203 * 4 * 6 / 10);
    WriteImagePreview(SiblingPath(output, "_truecolour.png"), image, 179 * 4, 203 * 4 * 6 / 10);
    WriteScreenPreview(SiblingPath(output, "_screen.png"), picture, palette);
    return 0;
}
