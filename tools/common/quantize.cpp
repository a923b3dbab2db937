/*
 * Turns true-colour images into 256-entry index bitmaps. Samples are pooled by AddSamples and
 * condensed into weighted points, from which FitPalette derives the free entries; Dither then maps
 * each pixel through NearestEntry, and UseEveryEntry can afterwards hand single pixels to entries
 * left unused. All stages share one weighted distance on the 0..63 scale, and the slot roles
 * decide which entries may change and which may be chosen. The same roles should go to every
 * stage, and the palette must be final before mapping, because the bitmap stores only indices.
 */
#include "tools/common/quantize.h"

#include <algorithm>
#include <map>

#include "tools/common/gen_math.h"

namespace gen {

namespace {

// The eye tells greens apart best and blues worst; weights in the spirit of luma.
constexpr double WeightR = 3.0, WeightG = 4.0, WeightB = 2.0;

// While the histogram is being filled, c holds weighted sums; they become means before the points
// are returned.
struct Point {
    double c[3]; // 0..63
    double weight;
};

// Squared distance, without a root, since callers only compare or add it. A green difference of 1
// counts 4, a blue one 2. Because the weights are constant per axis, the plain mean of a group
// still minimises its total error.
double Distance(const double* a, const double* b) {
    double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return WeightR * dr * dr + WeightG * dg * dg + WeightB * db * db;
}

// Merges samples that round to the same 1/4 step of the 6-bit scale, keeping their
// weighted mean, so the fitting works on a few ten thousand points at most.
std::vector<Point> Histogram(const std::vector<Sample>& samples) {
    // An ordered map makes the point order independent of hashing, which keeps the fitted palette
    // reproducible.
    std::map<uint32_t, Point> bins;
    for (const Sample& s : samples) {
        double c[3] = {Clamp01(s.colour.r) * 63, Clamp01(s.colour.g) * 63,
                       Clamp01(s.colour.b) * 63};
        uint32_t key = 0;
        for (double v : c) {
            // The largest value is 63 * 4 + 0.5, cut to 252, so each component fits its own 8 bits
            // of the key. Example: 9.9 and 10.1 both give 40 and share a bin.
            key = key * 256 + static_cast<uint32_t>(v * 4 + 0.5);
        }
        Point& p = bins[key];
        for (int k = 0; k < 3; ++k) {
            p.c[k] += c[k] * s.weight;
        }
        p.weight += s.weight;
    }
    std::vector<Point> points;
    for (auto& [key, p] : bins) {
        // A bin of zero total weight has no mean; dropping it avoids a division by zero here and
        // in MakeBox.
        if (p.weight <= 0) {
            continue;
        }
        for (double& v : p.c) {
            v /= p.weight;
        }
        points.push_back(p);
    }
    return points;
}

// A half-open range of the shared point vector. Boxes never overlap, so sorting inside one leaves
// the others' ranges valid.
struct Box {
    size_t begin, end;
    double error; // weighted squared spread
    int axis;
};

// Measures pts[begin, end), which must not be empty because the mean divides by its weight. The
// error is a sum, not an average, so a heavily populated box is split before a sparse one of equal
// spread.
Box MakeBox(std::vector<Point>& pts, size_t begin, size_t end) {
    double w = 0, mean[3] = {0, 0, 0};
    for (size_t i = begin; i < end; ++i) {
        w += pts[i].weight;
        for (int k = 0; k < 3; ++k) {
            mean[k] += pts[i].c[k] * pts[i].weight;
        }
    }
    double var[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        mean[k] /= w;
    }
    for (size_t i = begin; i < end; ++i) {
        for (int k = 0; k < 3; ++k) {
            double d = pts[i].c[k] - mean[k];
            var[k] += d * d * pts[i].weight;
        }
    }
    var[0] *= WeightR;
    var[1] *= WeightG;
    var[2] *= WeightB;
    // Picks the axis with the largest weighted spread; on a tie green wins over red, and blue must
    // be strictly larger to win.
    int axis = var[1] >= var[0] ? (var[2] > var[1] ? 2 : 1) : (var[2] > var[0] ? 2 : 0);
    // A single point cannot be split, so its error is forced to exactly 0 and rounding residue
    // cannot get it chosen.
    return {begin, end, end - begin > 1 ? var[0] + var[1] + var[2] : 0.0, axis};
}

} // namespace

// Appends without clearing, so several images can be pooled for one palette. Non-empty weights
// need one value per pixel, in the same row order.
void AddSamples(const Image& image, std::vector<Sample>& samples,
                const std::vector<double>& weights) {
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        samples.push_back({image.pixels[i], weights.empty() ? 1.0 : weights[i]});
    }
}

void FitPalette(const std::vector<Sample>& samples, const SlotRoles& roles, int maxValue,
                Palette6& palette) {
    std::vector<Point> pts = Histogram(samples);
    std::vector<int> free;
    std::vector<int> usable;
    for (int i = 0; i < 256; ++i) {
        if (roles[i] == Slot::Free) {
            free.push_back(i);
        }
        if (roles[i] != Slot::Reserved) {
            usable.push_back(i);
        }
    }
    // With nothing to fit, the palette stays untouched. Past this point usable is not empty
    // either, since every free entry is also in it.
    if (pts.empty() || free.empty()) {
        return;
    }

    // Median cut for a start: split the widest box at its weighted median.
    std::vector<Box> boxes{MakeBox(pts, 0, pts.size())};
    while (boxes.size() < free.size()) {
        size_t best = 0;
        for (size_t i = 1; i < boxes.size(); ++i) {
            if (boxes[i].error > boxes[best].error) {
                best = i;
            }
        }
        Box b = boxes[best];
        // The widest box has no spread, so none can be split; fewer boxes than free entries
        // remain.
        if (b.error <= 0) {
            break;
        }
        int axis = b.axis;
        // Equal values keep their earlier order, so the cut does not depend on how the sort treats
        // ties.
        std::stable_sort(pts.begin() + b.begin, pts.begin() + b.end,
                         [axis](const Point& p, const Point& q) { return p.c[axis] < q.c[axis]; });
        double total = 0, run = 0;
        for (size_t i = b.begin; i < b.end; ++i) {
            total += pts[i].weight;
        }
        size_t cut = b.begin + 1;
        // Stopping before the last point leaves at least one point on each side of the cut.
        // Example: weights 1, 1, 1, 5 have half weight 4, which the run of 3 never reaches, so the
        // cut falls after the third point.
        for (size_t i = b.begin; i < b.end - 1; ++i) {
            run += pts[i].weight;
            cut = i + 1;
            if (run >= total / 2) {
                break;
            }
        }
        boxes[best] = MakeBox(pts, b.begin, cut);
        boxes.push_back(MakeBox(pts, cut, b.end));
    }

    // Centres of all entries, 0..63; fixed and reserved ones stay where they are.
    std::vector<std::array<double, 3>> centre(256);
    for (int i = 0; i < 256; ++i) {
        for (int k = 0; k < 3; ++k) {
            centre[i][k] = palette.rgb[i][k];
        }
    }
    for (size_t n = 0; n < free.size(); ++n) {
        if (n < boxes.size()) {
            const Box& b = boxes[n];
            double w = 0, m[3] = {0, 0, 0};
            for (size_t i = b.begin; i < b.end; ++i) {
                w += pts[i].weight;
                for (int k = 0; k < 3; ++k) {
                    m[k] += pts[i].c[k] * pts[i].weight;
                }
            }
            for (int k = 0; k < 3; ++k) {
                centre[free[n]][k] = m[k] / w;
            }
        } else {
            // Fewer distinct colours than entries: spread the rest along the greys.
            double v = 63.0 * n / free.size();
            centre[free[n]] = {v, v, v};
        }
    }

    // Lloyd iterations: assign every point to its nearest usable entry, move free entries
    // to the mean of their points; an empty entry takes over the worst-served point.
    std::vector<int> owner(pts.size());
    std::vector<double> err(pts.size());
    for (int iteration = 0; iteration < 24; ++iteration) {
        for (size_t i = 0; i < pts.size(); ++i) {
            double best = 1e300;
            int who = usable[0];
            for (int e : usable) {
                double d = Distance(pts[i].c, centre[e].data());
                // Strict comparison gives ties to the lowest entry number.
                if (d < best) {
                    best = d;
                    who = e;
                }
            }
            owner[i] = who;
            err[i] = best * pts[i].weight;
        }
        std::vector<std::array<double, 4>> sum(256, {0, 0, 0, 0});
        for (size_t i = 0; i < pts.size(); ++i) {
            auto& s = sum[owner[i]];
            for (int k = 0; k < 3; ++k) {
                s[k] += pts[i].c[k] * pts[i].weight;
            }
            s[3] += pts[i].weight;
        }
        // Only free entries move. Fixed ones still attract points above, so free entries are not
        // spent on colours a fixed one already serves well.
        for (int e : free) {
            if (sum[e][3] > 0) {
                for (int k = 0; k < 3; ++k) {
                    centre[e][k] = sum[e][k] / sum[e][3];
                }
            } else {
                size_t worst = 0;
                for (size_t i = 1; i < pts.size(); ++i) {
                    if (err[i] > err[worst]) {
                        worst = i;
                    }
                }
                for (int k = 0; k < 3; ++k) {
                    centre[e][k] = pts[worst].c[k];
                }
                // Clears the error so that the next empty entry in this pass takes a different
                // point.
                err[worst] = 0;
            }
        }
    }
    for (int e : free) {
        for (int k = 0; k < 3; ++k) {
            // Rounds to the nearest step, then limits it: 62.7 becomes 63, and with maxValue 62 it
            // is stored as 62.
            int v = static_cast<int>(centre[e][k] + 0.5);
            palette.rgb[e][k] = static_cast<uint8_t>(std::clamp(v, 0, maxValue));
        }
    }
}

// Compares against the stored, rounded palette, not the fitted centres. Ties go to the lowest
// index, and the result is 0 if every entry is reserved.
int NearestEntry(const Palette6& palette, const SlotRoles& roles, double r, double g, double b) {
    double want[3] = {r, g, b};
    double best = 1e300;
    int who = 0;
    for (int e = 0; e < 256; ++e) {
        if (roles[e] == Slot::Reserved) {
            continue;
        }
        double c[3] = {static_cast<double>(palette.rgb[e][0]),
                       static_cast<double>(palette.rgb[e][1]),
                       static_cast<double>(palette.rgb[e][2])};
        double d = Distance(want, c);
        if (d < best) {
            best = d;
            who = e;
        }
    }
    return who;
}

Indexed Dither(const Image& image, const Palette6& palette, const SlotRoles& roles,
               const std::vector<double>& strength) {
    int w = image.width, h = image.height;
    Indexed out(w, h);
    // Error rows: current and next, with a margin column on each side.
    std::vector<std::array<double, 3>> cur(w + 2, {0, 0, 0}), next(w + 2, {0, 0, 0});
    for (int y = 0; y < h; ++y) {
        bool rightwards = y % 2 == 0;
        for (int n = 0; n < w; ++n) {
            int x = rightwards ? n : w - 1 - n;
            const Rgb& src = image.At(x, y);
            double want[3] = {Clamp01(src.r) * 63 + cur[x + 1][0],
                              Clamp01(src.g) * 63 + cur[x + 1][1],
                              Clamp01(src.b) * 63 + cur[x + 1][2]};
            // Without this limit, error from colours the palette cannot reach would pile up and
            // smear across the following pixels.
            for (double& v : want) {
                v = Clamp(v, 0.0, 63.0);
            }
            int e = NearestEntry(palette, roles, want[0], want[1], want[2]);
            out.At(x, y) = static_cast<uint8_t>(e);
            double k = strength.empty() ? 1.0 : strength[static_cast<size_t>(y) * w + x];
            int ahead = rightwards ? 1 : -1;
            for (int c = 0; c < 3; ++c) {
                // Example: want 20, entry 12 and strength 1 give q = 8, shared as 3.5 ahead, 1.5
                // below behind, 2.5 below and 0.5 below ahead. Strength 0 passes nothing on, but
                // the pixel still takes in its neighbours' error.
                double q = (want[c] - palette.rgb[e][c]) * k;
                cur[x + 1 + ahead][c] += q * 7 / 16;
                next[x + 1 - ahead][c] += q * 3 / 16;
                next[x + 1][c] += q * 5 / 16;
                next[x + 1 + ahead][c] += q * 1 / 16;
            }
        }
        // The row below becomes current; the used-up row must be zeroed before it collects new
        // error.
        cur.swap(next);
        std::fill(next.begin(), next.end(), std::array<double, 3>{0, 0, 0});
    }
    return out;
}

// IMAGE and BITMAP must have the same size, as one index addresses both.
void UseEveryEntry(const Image& image, const Palette6& palette, const SlotRoles& roles,
                   Indexed& bitmap) {
    std::array<size_t, 256> count{};
    for (uint8_t p : bitmap.pixels) {
        ++count[p];
    }
    for (int e = 0; e < 256; ++e) {
        if (roles[e] == Slot::Reserved || count[e] > 0) {
            continue;
        }
        double c[3] = {static_cast<double>(palette.rgb[e][0]),
                       static_cast<double>(palette.rgb[e][1]),
                       static_cast<double>(palette.rgb[e][2])};
        double best = 1e300;
        size_t who = bitmap.pixels.size();
        for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
            // An entry's last pixel is never taken, so filling one entry cannot empty another. If
            // no entry has two pixels, the unused one stays unused.
            if (count[bitmap.pixels[i]] < 2) {
                continue;
            }
            const Rgb& s = image.pixels[i];
            double p[3] = {Clamp01(s.r) * 63, Clamp01(s.g) * 63, Clamp01(s.b) * 63};
            double d = Distance(p, c);
            if (d < best) {
                best = d;
                who = i;
            }
        }
        if (who < bitmap.pixels.size()) {
            // Counts are updated at once, because later entries in this loop choose by them.
            --count[bitmap.pixels[who]];
            bitmap.pixels[who] = static_cast<uint8_t>(e);
            ++count[e];
        }
    }
}

} // namespace gen
