#include "tools/common/text_area.h"

#include <algorithm>
#include <cmath>

#include "scenes/scene_data.h"
#include "tools/common/gen_math.h"
#include "tools/common/picture.h"

namespace {

// In display units (a column's width): the margin stays black, so that neither the
// supersampling of the cell's edge nor the dither's error reaches into a cell; over the
// reach beyond it the picture comes back.
constexpr double Margin = 2.5, Reach = 32.0;

} // namespace

PixelRect TextCell(int line, int column) {
    int x = GlyphFontFormat.Width * column, y = 25 * line + 100;
    return {x, y, x + GlyphFontFormat.Width, y + GlyphFontFormat.Height};
}

std::vector<PixelRect> CellsOverPicture() {
    std::vector<PixelRect> cells;
    for (int line = 1; line <= PageLines; ++line) {
        for (int column = 1; column <= PageLineLengths[line - 1]; ++column) {
            PixelRect c = TextCell(line, column);
            PixelRect p = {std::max(c.x0 - PlanarPictureX, 0), std::max(c.y0 - PlanarPictureY, 0),
                           std::min(c.x1 - PlanarPictureX, int{PlanarPictureWidth}),
                           std::min(c.y1 - PlanarPictureY, int{PlanarPictureHeight})};
            if (p.x0 < p.x1 && p.y0 < p.y1) {
                cells.push_back(p);
            }
        }
    }
    return cells;
}

double TextClearance(const std::vector<PixelRect>& cells, double x, double y) {
    double nearest = 1e300; // squared, in display units
    for (const PixelRect& c : cells) {
        double dx = std::max({c.x0 - x, 0.0, x - c.x1});
        double dy = std::max({c.y0 - y, 0.0, y - c.y1}) * PlanarRowAspect;
        nearest = std::min(nearest, dx * dx + dy * dy);
    }
    return gen::SmoothStep(Margin, Margin + Reach, std::sqrt(nearest));
}

std::vector<double> ClearanceMap(const std::vector<PixelRect>& cells) {
    gen::Image clearance =
        gen::Render(PlanarPictureWidth, PlanarPictureHeight, 4, [&](double x, double y) {
            double k = TextClearance(cells, x, y);
            return gen::Rgb{k, k, k};
        });
    std::vector<double> map;
    map.reserve(clearance.pixels.size());
    for (const gen::Rgb& k : clearance.pixels) {
        map.push_back(k.r);
    }
    return map;
}

double DiffusionStrength(double clearance) {
    return gen::SmoothStep(0.0, 0.25, clearance);
}
