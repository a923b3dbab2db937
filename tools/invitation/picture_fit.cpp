// The two pictures of an invitation made as the generators make ours: filled, then fitted to
// a palette and mapped by the generators' own quantizer, with the properties the scenes rely
// on.
#include "tools/invitation/picture_fit.h"

#include <cmath>

#include "scenes/scene_data.h"
#include "tools/common/gen_math.h"
#include "tools/common/picture.h"
#include "tools/common/quantize.h"
#include "tools/common/text_area.h"
#include "tools/invitation/picture_decode.h"
#include "tools/invitation/picture_scale.h"

namespace invitation {

namespace {

constexpr int RevealWidth = 320, RevealHeight = 200;
// A reveal pixel is shown 1.2 times as tall as wide (320x200 on a 4:3 monitor).
constexpr double RevealPixelAspect = 1.2;
// Where the zoom-out starts, seen twentyfold: columns 151..167, rows 142..152.
constexpr double ZoomStartX = 159.5, ZoomStartY = 147.0;

// A drawing's flat areas are mapped without dither: where a pixel and its eight neighbours
// have one colour, it passes on no error, so a colour between two palette entries does not
// come out as a scatter of dots. A photo has no such areas, and its gradients keep their
// dither.
void StillWhereFlat(const gen::Image& image, std::vector<double>& strength) {
    // One colour to within the rounding of the resampling's weights, far below the steps of
    // even a 16-bit picture.
    auto same = [](const gen::Rgb& a, const gen::Rgb& b) {
        constexpr double Rounding = 1e-7;
        return std::abs(a.r - b.r) < Rounding && std::abs(a.g - b.g) < Rounding &&
               std::abs(a.b - b.b) < Rounding;
    };
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            bool flat = true;
            for (int dy = -1; dy <= 1 && flat; ++dy) {
                for (int dx = -1; dx <= 1 && flat; ++dx) {
                    int nx = x + dx, ny = y + dy;
                    if (nx >= 0 && ny >= 0 && nx < image.width && ny < image.height) {
                        flat = same(image.At(x, y), image.At(nx, ny));
                    }
                }
            }
            if (flat) {
                strength[static_cast<size_t>(y) * image.width + x] = 0;
            }
        }
    }
}

} // namespace

std::vector<uint8_t> FitPlanarPicture(const std::vector<uint8_t>& bytes, const std::string& name,
                                      Faults& faults) {
    DecodedPicture decoded;
    if (!DecodePicture(bytes, "picture", name, decoded, faults)) {
        return {};
    }
    gen::Image image = FillPlace(decoded, PlanarPictureWidth, PlanarPictureHeight, PlanarRowAspect);
    decoded = {};

    // The picture fades out before the text, black under its cells, as ours does; the dither
    // passes on less error where it fades and none from the black margin around the cells.
    const std::vector<PixelRect> cells = CellsOverPicture();
    const std::vector<double> clearance = ClearanceMap(cells);
    std::vector<double> strength(clearance.size());
    for (size_t i = 0; i < clearance.size(); ++i) {
        image.pixels[i] = gen::ClampRgb(image.pixels[i] * clearance[i]);
        strength[i] = DiffusionStrength(clearance[i]);
    }
    StillWhereFlat(image, strength);

    gen::Palette6 palette;
    gen::SlotRoles roles;
    roles.fill(gen::Slot::Free);
    roles[0] = gen::Slot::Fixed; // black, the screen around the picture and under the text
    palette.Set(2, 20, 20, 20);
    palette.Set(3, 41, 41, 41);
    palette.Set(4, 63, 63, 63);
    roles[2] = roles[3] = roles[4] = gen::Slot::Reserved; // the text's ink
    std::vector<gen::Sample> samples;
    gen::AddSamples(image, samples);
    gen::FitPalette(samples, roles, 63, palette);
    gen::Indexed picture = gen::Dither(image, palette, roles, strength);
    // The cells take entry 0 itself, not merely an entry that came out black as well.
    for (const PixelRect& c : cells) {
        for (int y = c.y0; y < c.y1; ++y) {
            for (int x = c.x0; x < c.x1; ++x) {
                picture.At(x, y) = 0;
            }
        }
    }
    return gen::ResourceBytes(palette, {&picture});
}

std::vector<uint8_t> FitRevealPicture(const std::vector<uint8_t>& bytes, const std::string& name,
                                      Faults& faults) {
    DecodedPicture decoded;
    if (!DecodePicture(bytes, "reveal", name, decoded, faults)) {
        return {};
    }
    gen::Image image = FillPlace(decoded, RevealWidth, RevealHeight, RevealPixelAspect);
    decoded = {};

    // The zoom starts twentyfold around its centre: there the picture gets more of the palette
    // and little dither, whose grain would show as blocks; the diffusion fades in around it.
    std::vector<double> weight(image.pixels.size()), strength(image.pixels.size());
    for (int y = 0; y < RevealHeight; ++y) {
        for (int x = 0; x < RevealWidth; ++x) {
            double dx = (x - ZoomStartX) / 14.0, dy = (y - ZoomStartY) / 10.0;
            double r = gen::Sqrt(dx * dx + dy * dy);
            weight[y * RevealWidth + x] = 1.0 + 7.0 * (1.0 - gen::SmoothStep(0.6, 1.4, r));
            strength[y * RevealWidth + x] = 0.15 + 0.85 * gen::SmoothStep(0.7, 1.5, r);
        }
    }
    StillWhereFlat(image, strength);

    gen::Palette6 palette;
    gen::SlotRoles roles;
    roles.fill(gen::Slot::Free);
    roles[0] = gen::Slot::Fixed; // black
    std::vector<gen::Sample> samples;
    gen::AddSamples(image, samples, weight);
    gen::FitPalette(samples, roles, 63, palette);
    // Unlike ours, the picture need not use every entry: the fade works entry by entry
    // whatever the pixels use, and giving an unused entry a pixel would scatter stray dots
    // over a drawing's flat areas.
    gen::Indexed picture = gen::Dither(image, palette, roles, strength);
    return gen::ResourceBytes(palette, {&picture});
}

} // namespace invitation
