// Writes the planar-picture resource: palette and a 179x203 picture of a ringed planet
// over a nebula. It stands at the right of the planar 320x400 screen, whose rows are
// shown 0.6 times as tall as its columns are wide, and the invitation's text runs over
// its lower left: the cells there are drawn whole, background and all, so the picture is
// black under them and fades out before it reaches them. Palette entries 2, 3 and 4 are
// the text's greys and no pixel uses them.
#include <cstdio>
#include <string>
#include <vector>

#include "scenes/scene_data.h"
#include "scenes/scenes.h"
#include "tools/common/gen_math.h"
#include "tools/common/picture.h"
#include "tools/common/quantize.h"
#include "tools/common/text_area.h"
#include "tools/planar_picture/space.h"

using namespace gen;

namespace {

// The whole planar screen as the text pages show it: the picture at its place, and text
// cells (a plain block standing for a glyph) where the pages put them.
void WriteScreenPreview(const std::string& path, const Indexed& picture, const Palette6& palette) {
    Indexed screen(320, 400);
    for (int y = 0; y < PlanarHeight; ++y) {
        for (int x = 0; x < PlanarWidth; ++x) {
            screen.At(PlanarPictureX + x, PlanarPictureY + y) = picture.At(x, y);
        }
    }
    for (int l = 1; l <= PageLines; ++l) {
        for (int c = 1; c <= PageLineLengths[l - 1]; ++c) {
            PixelRect cell = TextCell(l, c);
            for (int j = 0; j < cell.y1 - cell.y0; ++j) {
                for (int i = 0; i < cell.x1 - cell.x0; ++i) {
                    bool ink = i >= 2 && i <= 9 && j >= 2 && j <= 11 && (i + j + c) % 5 != 0;
                    screen.At(cell.x0 + i, cell.y0 + j) = ink ? (j < 5 ? 4 : 3) : 0;
                }
            }
        }
    }
    WritePreview(path, screen, palette, 960, 720);
}

// The pages would show a dark box wherever a cell covers a lit pixel: every component of
// the palette entry under a cell must be at most 2.
bool BlackUnderCells(const Indexed& picture, const Palette6& palette,
                     const std::vector<PixelRect>& cells) {
    int lit = 0;
    for (const PixelRect& c : cells) {
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) {
                const uint8_t* e = palette.rgb[picture.At(x, y)];
                lit += e[0] > 2 || e[1] > 2 || e[2] > 2;
            }
        }
    }
    if (lit > 0) {
        std::fprintf(stderr, "planar_picture: %d lit pixels under the text cells\n", lit);
    }
    return lit == 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: planar_picture OUTPUT\n");
        return 64;
    }
    std::string output = argv[1];
    const std::vector<PixelRect> cells = CellsOverPicture();
    Image image = Render(PlanarWidth, PlanarHeight, 4, [&](double x, double y) {
        return ClampRgb(ShadeSpace(x, y) * TextClearance(cells, x, y));
    });
    // The dither passes on less error where the picture fades out for the text, and none
    // from the black margin, so no error reaches the cells.
    std::vector<double> strength;
    for (double k : ClearanceMap(cells)) {
        strength.push_back(DiffusionStrength(k));
    }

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
    Indexed picture = Dither(image, palette, roles, strength);

    if (!CheckPalette("planar_picture", palette, 63) || !BlackUnderCells(picture, palette, cells)) {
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
