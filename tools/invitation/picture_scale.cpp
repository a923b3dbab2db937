// Averaging is done in linear light: a photo shrunk twentyfold keeps the brightness of its
// fine bright detail (lit windows, stars, foliage against the sky), which averaging the
// gamma-encoded values would darken. The colours go back to gamma encoding at the end, where
// the quantizer measures its errors, as the eye sees them. Only + - * / floor and the
// generators' own Pow are used, so the result is the same on every machine.
#include "tools/invitation/picture_scale.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "tools/common/gen_math.h"

namespace invitation {

namespace {

// The sRGB transfer function and its inverse.
double ToLinear(double c) {
    return c <= 0.04045 ? c / 12.92 : gen::Pow((c + 0.055) / 1.055, 2.4);
}
double ToEncoded(double c) {
    c = gen::Clamp01(c);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * gen::Pow(c, 1.0 / 2.4) - 0.055;
}

// The source pixels an output pixel of one axis takes, with their weights (summing to 1).
struct Tap {
    int First = 0;
    std::vector<double> Weights;
};

// Output pixels 0..COUNT-1 of an axis over source span [START, START + SPAN) of a source
// COUNT_IN pixels long.
std::vector<Tap> AxisTaps(int count, double start, double span, int countIn) {
    std::vector<Tap> taps(count);
    const double step = span / count;
    for (int i = 0; i < count; ++i) {
        Tap& t = taps[i];
        if (step >= 1.0) {
            // Area average: every source pixel by how much of it the output pixel covers.
            double lo = start + i * step, hi = lo + step;
            int first = static_cast<int>(std::floor(lo)), last = static_cast<int>(std::floor(hi));
            last = std::min(last, countIn - 1);
            first = std::clamp(first, 0, last);
            t.First = first;
            double sum = 0;
            for (int k = first; k <= last; ++k) {
                double w = std::min(hi, k + 1.0) - std::max(lo, double(k));
                w = std::max(w, 0.0);
                t.Weights.push_back(w);
                sum += w;
            }
            for (double& w : t.Weights) {
                w = sum > 0 ? w / sum : 1.0 / t.Weights.size();
            }
        } else {
            // Bilinear between the two source pixels whose centres enclose the output's.
            double centre = start + (i + 0.5) * step - 0.5;
            int k = static_cast<int>(std::floor(centre));
            double f = centre - k;
            int a = std::clamp(k, 0, countIn - 1), b = std::clamp(k + 1, 0, countIn - 1);
            t.First = a;
            if (a == b) {
                t.Weights = {1.0};
            } else {
                t.Weights = {1.0 - f, f};
            }
        }
    }
    return taps;
}

// Reads shown pixel (x, y) of a decoded picture as premultiplied linear RGB.
class ShownPixels {
  public:
    explicit ShownPixels(const DecodedPicture& p) : P(p) {
        const int max = p.Sixteen ? 65535 : 255;
        Linear.resize(max + 1);
        for (int v = 0; v <= max; ++v) {
            Linear[v] = ToLinear(double(v) / max);
        }
        Scale = 1.0 / max;
        // Shown (x, y) is stored pixel Origin + x * Dx + y * Dy (in pixels).
        const int64_t w = p.Width, h = p.Height;
        switch (p.Orientation) {
        case 2:
            Set((w - 1), -1, w);
            break;
        case 3:
            Set((h - 1) * w + (w - 1), -1, -w);
            break;
        case 4:
            Set((h - 1) * w, 1, -w);
            break;
        case 5:
            Set(0, w, 1);
            break;
        case 6:
            Set((h - 1) * w, -w, 1);
            break;
        case 7:
            Set((h - 1) * w + (w - 1), -w, -1);
            break;
        case 8:
            Set(w - 1, w, -1);
            break;
        default:
            Set(0, 1, w);
            break;
        }
    }

    gen::Rgb At(int x, int y) const {
        const int64_t index = Origin + x * Dx + y * Dy;
        const int n = P.Channels;
        uint32_t c[4] = {};
        for (int k = 0; k < n; ++k) {
            c[k] = P.Sixteen ? static_cast<const uint16_t*>(P.Pixels.get())[index * n + k]
                             : static_cast<const uint8_t*>(P.Pixels.get())[index * n + k];
        }
        gen::Rgb rgb;
        double alpha = 1.0;
        if (n <= 2) {
            rgb = {Linear[c[0]], Linear[c[0]], Linear[c[0]]};
            alpha = n == 2 ? c[1] * Scale : 1.0;
        } else {
            rgb = {Linear[c[0]], Linear[c[1]], Linear[c[2]]};
            alpha = n == 4 ? c[3] * Scale : 1.0;
        }
        return rgb * alpha; // over black
    }

  private:
    void Set(int64_t origin, int64_t dx, int64_t dy) {
        Origin = origin;
        Dx = dx;
        Dy = dy;
    }
    const DecodedPicture& P;
    std::vector<double> Linear;
    double Scale = 0;
    int64_t Origin = 0, Dx = 1, Dy = 0;
};

} // namespace

gen::Image FillPlace(const DecodedPicture& picture, int width, int height, double pixelAspect) {
    const int shownW = picture.ShownWidth(), shownH = picture.ShownHeight();
    // The place's shape as seen, width over height, and the centre of the picture in it.
    const double shape = width / (height * pixelAspect);
    double cropX = 0, cropY = 0, cropW = shownW, cropH = shownH;
    if (double(shownW) / shownH > shape) {
        cropW = shownH * shape;
        cropX = (shownW - cropW) / 2;
    } else {
        cropH = shownW / shape;
        cropY = (shownH - cropH) / 2;
    }
    const std::vector<Tap> columns = AxisTaps(width, cropX, cropW, shownW);
    const std::vector<Tap> rows = AxisTaps(height, cropY, cropH, shownH);
    const ShownPixels source(picture);

    // Each source row is resampled across once and kept while output rows still take it.
    std::map<int, std::vector<gen::Rgb>> across;
    gen::Image out(width, height);
    for (int y = 0; y < height; ++y) {
        const Tap& row = rows[y];
        across.erase(across.begin(), across.lower_bound(row.First));
        std::vector<gen::Rgb> sum(width);
        for (size_t j = 0; j < row.Weights.size(); ++j) {
            const int sy = row.First + static_cast<int>(j);
            auto it = across.find(sy);
            if (it == across.end()) {
                std::vector<gen::Rgb> line(width);
                for (int x = 0; x < width; ++x) {
                    const Tap& column = columns[x];
                    gen::Rgb c;
                    for (size_t i = 0; i < column.Weights.size(); ++i) {
                        c = c +
                            source.At(column.First + static_cast<int>(i), sy) * column.Weights[i];
                    }
                    line[x] = c;
                }
                it = across.emplace(sy, std::move(line)).first;
            }
            for (int x = 0; x < width; ++x) {
                sum[x] = sum[x] + it->second[x] * row.Weights[j];
            }
        }
        for (int x = 0; x < width; ++x) {
            out.At(x, y) = {ToEncoded(sum[x].r), ToEncoded(sum[x].g), ToEncoded(sum[x].b)};
        }
    }
    return out;
}

} // namespace invitation
