// Writes the reveal-picture resource: palette and a 320x200 picture of a neon sunset. A
// striped sun with clouds drifting across it sinks behind two ranges of mountains under
// the party's name in chrome; two palms frame the view; a glowing grid runs from the
// horizon to the viewer, and a crystal floats above it right where the zoom-out starts
// (columns 151..167, rows 142..152, seen first twentyfold).
//
// The scene is drawn in display units (scene.h): a 320x200 pixel is shown 1.2 times as
// tall as wide on the 4:3 monitor. It is rendered in true colour with 4x4 samples a pixel,
// then fitted to 256 palette entries and mapped with error diffusion.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/gen_math.h"
#include "tools/common/picture.h"
#include "tools/common/quantize.h"
#include "tools/reveal_picture/scene.h"

using namespace gen;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: reveal_picture OUTPUT\n");
        return 64;
    }
    std::string output = argv[1];
    const int W = 320, H = 200;

    Image image = Render(W, H, 4, [](double x, double y) { return ClampRgb(ShadeSunset(x, y)); });

    // The crystal is seen magnified twentyfold first: it gets more of the palette and no
    // dither noise; the error diffusion fades in around it.
    std::vector<double> weight(W * H, 1.0), strength(W * H, 1.0);
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            double dx = (x - CrystalX) / 14.0, dy = (y - CrystalY) / 10.0;
            double r = std::sqrt(dx * dx + dy * dy);
            weight[y * W + x] = 1.0 + 7.0 * (1.0 - SmoothStep(0.6, 1.4, r));
            strength[y * W + x] = 0.15 + 0.85 * SmoothStep(0.7, 1.5, r);
        }
    }

    Palette6 palette;
    SlotRoles roles;
    roles.fill(Slot::Free);
    roles[0] = Slot::Fixed; // black
    palette.Set(255, 63, 63, 63);
    roles[255] = Slot::Fixed; // white: star cores and the crystal's glint
    std::vector<Sample> samples;
    AddSamples(image, samples, weight);
    FitPalette(samples, roles, 63, palette);
    Indexed picture = Dither(image, palette, roles, strength);
    UseEveryEntry(image, palette, roles, picture);

    if (!CheckPalette("reveal_picture", palette, 63)) {
        return 1;
    }
    if (!WriteResource(output, palette, {&picture})) {
        std::fprintf(stderr, "reveal_picture: cannot write %s\n", output.c_str());
        return 1;
    }
    // As shown at 4:3, as drawn in true colour, and the first zoom frame: picture columns
    // 151..167 and rows 142..152 filling the 320x100 screen.
    WritePreview(SiblingPath(output, "_shown.png"), picture, palette, 960, 720);
    WriteImagePreview(SiblingPath(output, "_truecolour.png"), image, 960, 720);
    Indexed first(320, 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 320; ++x) {
            // The blit's mapping for the rectangle (-3039, -1424, 6398 x 1999).
            int sx = (x + 3039) * 320 / 6398, sy = (y + 1424) * 200 / 1999;
            first.At(x, y) = picture.At(sx, sy);
        }
    }
    WritePreview(SiblingPath(output, "_zoom_first.png"), first, palette, 960, 720);
    return 0;
}
