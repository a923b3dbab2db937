#include "tools/common/lettering.h"

#include <algorithm>
#include <cmath>

#include "tools/common/gen_math.h"

namespace gen {

namespace {

constexpr double Stroke = 0.235; // vertical stem and bar thickness
// Measured along x, so the stroke itself is thinner: V's arms run 0.315 sideways over height 1,
// which makes them about 0.258 thick.
constexpr double Slant = 0.27;   // horizontal width of a diagonal stroke
constexpr double Far = 1e3;

struct V2 {
    double x, y;
};

// The box shrunk by r is measured first, then r is taken off, which rounds the corners without
// moving the sides. Both half-sizes must be at least r.
double Box(double px, double py, double x0, double y0, double x1, double y1, double r = 0.03) {
    double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    double qx = std::fabs(px - cx) - ((x1 - x0) / 2 - r);
    double qy = std::fabs(py - cy) - ((y1 - y0) / 2 - r);
    double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
}

// A rounded-rectangle ring of stroke S.
double Ring(double px, double py, double x0, double y0, double x1, double y1, double r, double s) {
    double outer = Box(px, py, x0, y0, x1, y1, r);
    double inner = Box(px, py, x0 + s, y0 + s, x1 - s, y1 - s, std::max(r - s, 0.03));
    return std::max(outer, -inner);
}

// Finds the squared distance to the nearest edge and flips the sign for each edge that a
// horizontal ray from the point crosses; an odd number means inside. Winding direction does not
// matter, but consecutive corners must differ, since the squared edge length is a divisor.
template <size_t N> double Polygon(double px, double py, const V2 (&v)[N]) {
    double d = (px - v[0].x) * (px - v[0].x) + (py - v[0].y) * (py - v[0].y);
    double sign = 1.0;
    for (size_t i = 0, j = N - 1; i < N; j = i, ++i) {
        double ex = v[j].x - v[i].x, ey = v[j].y - v[i].y;
        double wx = px - v[i].x, wy = py - v[i].y;
        double t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
        double bx = wx - ex * t, by = wy - ey * t;
        d = std::min(d, bx * bx + by * by);
        bool c1 = py >= v[i].y, c2 = py<v[j].y, c3 = ex * wy> ey * wx;
        if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) {
            sign = -sign;
        }
    }
    return sign * std::sqrt(d);
}

// A stroke from the span [xa, xa + Slant] at height ya to [xb, xb + Slant] at yb.
double Diagonal(double px, double py, double xa, double ya, double xb, double yb) {
    const V2 v[] = {{xa, ya}, {xa + Slant, ya}, {xb + Slant, yb}, {xb, yb}};
    return Polygon(px, py, v);
}

double Union(double a, double b) {
    return std::min(a, b);
}
double Intersect(double a, double b) {
    return std::max(a, b);
}

// Bowl of P and R: a ring whose left corners are cut square where it meets the stem.
double Bowl(double x, double y, double w, double bottom) {
    double ring = Ring(x, y, -0.3, 0, w, bottom, 0.26, Stroke);
    // Cuts at x = 0.1175, inside the stem of width 0.235, so the ring's left side disappears while
    // its bars still join the stem.
    return Intersect(ring, -x + Stroke * 0.5);
}

struct Glyph {
    char c;
    double width;
};

constexpr Glyph Glyphs[] = {{'T', 0.84},
                            {'H', 0.82},
                            {'E', 0.70},
                            {'O', 0.88},
                            {'V', 0.90},
                            {'R', 0.82},
                            {'A', 0.98},
                            {'P', 0.80},
                            {'Y', 0.90},
                            {'9', 0.74},
                            {'7', 0.70},
                            // The rest of the alphabet and the digits, for other parties' titles.
                            {'B', 0.80},
                            {'C', 0.82},
                            {'D', 0.84},
                            {'F', 0.68},
                            {'G', 0.86},
                            {'I', 0.235},
                            {'J', 0.74},
                            {'K', 0.84},
                            {'L', 0.66},
                            {'M', 1.04},
                            {'N', 0.86},
                            {'Q', 0.88},
                            {'S', 0.78},
                            {'U', 0.84},
                            {'W', 1.24},
                            {'X', 0.90},
                            {'Z', 0.76},
                            {'0', 0.76},
                            {'1', 0.50},
                            {'2', 0.74},
                            {'3', 0.74},
                            {'4', 0.80},
                            {'5', 0.74},
                            {'6', 0.74},
                            {'8', 0.76}};

} // namespace

double GlyphWidth(char c) {
    for (const Glyph& g : Glyphs) {
        if (g.c == c) {
            return g.width;
        }
    }
    // An unknown character takes no width, though TextLine still adds tracking for it.
    return c == ' ' ? 0.45 : 0.0;
}

double GlyphDistance(char c, double x, double y) {
    const double w = GlyphWidth(c), s = Stroke;
    const double bowlBottom = 0.5 + s / 2;
    switch (c) {
    case 'T':
        return Union(Box(x, y, 0, 0, w, s), Box(x, y, w / 2 - s / 2, 0, w / 2 + s / 2, 1));
    case 'H':
        return Union(Union(Box(x, y, 0, 0, s, 1), Box(x, y, w - s, 0, w, 1)),
                     Box(x, y, 0, 0.5 - s / 2, w, 0.5 + s / 2));
    case 'E': {
        // Lighter bars than the stem keep the two gaps open under the extrusion.
        const double b = s * 0.85;
        return Union(
            Union(Box(x, y, 0, 0, s, 1), Box(x, y, 0, 0, w, b)),
            Union(Box(x, y, 0, 0.5 - b / 2, w * 0.86, 0.5 + b / 2), Box(x, y, 0, 1 - b, w, 1)));
    }
    case 'O':
        return Ring(x, y, 0, 0, w, 1, 0.34, s);
    case 'V':
        return Union(Diagonal(x, y, 0, 0, w / 2 - Slant / 2, 1),
                     Diagonal(x, y, w - Slant, 0, w / 2 - Slant / 2, 1));
    case 'A': {
        double strokes = Union(Diagonal(x, y, w / 2 - Slant / 2, 0, 0, 1),
                               Diagonal(x, y, w / 2 - Slant / 2, 0, w - Slant, 1));
        const V2 hull[] = {{0, 1}, {w / 2 - Slant / 2, 0}, {w / 2 + Slant / 2, 0}, {w, 1}};
        double bar = Intersect(Box(x, y, 0, 0.6, w, 0.6 + s * 0.75, 0.0), Polygon(x, y, hull));
        return Union(strokes, bar);
    }
    case 'P':
        return Union(Box(x, y, 0, 0, s, 1), Bowl(x, y, w, bowlBottom));
    case 'R': {
        double leg = Diagonal(x, y, w * 0.34, bowlBottom - s, w - Slant, 1);
        return Union(Union(Box(x, y, 0, 0, s, 1), Bowl(x, y, w, bowlBottom)), leg);
    }
    case 'Y': {
        double arms = Union(Diagonal(x, y, 0, 0, w / 2 - Slant / 2, 0.56),
                            Diagonal(x, y, w - Slant, 0, w / 2 - Slant / 2, 0.56));
        return Union(arms, Box(x, y, w / 2 - s / 2, 0.45, w / 2 + s / 2, 1));
    }
    case '9': {
        // A lighter stroke than the letters', so the bowl keeps an open counter.
        const double r = 0.3, s9 = s * 0.88;
        double top = Ring(x, y, 0, 0, w, 0.66, r, s9);
        double full = Ring(x, y, 0, 0, w, 1, r, s9);
        double keep = Union(w / 2 - x, (1 - r) - y); // right half, or the bottom arc
        double lower = Intersect(Intersect(full, 0.4 - y), keep);
        return Union(top, lower);
    }
    case '7':
        return Union(Box(x, y, 0, 0, w, s), Diagonal(x, y, w - Slant, 0, w * 0.22, 1));
    case 'B': {
        double upper = Intersect(Ring(x, y, -0.3, 0, w * 0.92, 0.5 + s / 2, 0.24, s), -x + s * 0.5);
        double lower = Intersect(Ring(x, y, -0.3, 0.5 - s / 2, w, 1, 0.26, s), -x + s * 0.5);
        return Union(Box(x, y, 0, 0, s, 1), Union(upper, lower));
    }
    case 'C':
        return Intersect(Ring(x, y, 0, 0, w, 1, 0.34, s), -Box(x, y, w * 0.5, s, w + 1, 1 - s, 0));
    case 'D':
        return Union(Box(x, y, 0, 0, s, 1),
                     Intersect(Ring(x, y, -0.3, 0, w, 1, 0.34, s), -x + s * 0.5));
    case 'F':
        return Union(Union(Box(x, y, 0, 0, s, 1), Box(x, y, 0, 0, w, s * 0.85)),
                     Box(x, y, 0, 0.5 - s * 0.425, w * 0.86, 0.5 + s * 0.425));
    case 'G': {
        double open = Intersect(Ring(x, y, 0, 0, w, 1, 0.34, s),
                                -Box(x, y, w * 0.5, s, w + 1, 0.5 - s / 2, 0));
        return Union(open, Box(x, y, w * 0.46, 0.5 - s / 2, w, 0.5 + s / 2));
    }
    case 'I':
        return Box(x, y, 0, 0, s, 1);
    case 'J':
        return Union(Box(x, y, w - s, 0, w, 0.62),
                     Intersect(Ring(x, y, 0, 0, w, 1, 0.34, s), 0.6 - y));
    case 'K':
        return Union(Union(Box(x, y, 0, 0, s, 1), Diagonal(x, y, w - Slant, 0, s * 0.6, 0.58)),
                     Diagonal(x, y, w * 0.3, 0.42, w - Slant, 1));
    case 'L':
        return Union(Box(x, y, 0, 0, s, 1), Box(x, y, 0, 1 - s, w, 1));
    case 'M':
        return Union(Union(Box(x, y, 0, 0, s, 1), Box(x, y, w - s, 0, w, 1)),
                     Union(Diagonal(x, y, 0, 0, w / 2 - Slant / 2, 0.72),
                           Diagonal(x, y, w - Slant, 0, w / 2 - Slant / 2, 0.72)));
    case 'N':
        return Union(Union(Box(x, y, 0, 0, s, 1), Box(x, y, w - s, 0, w, 1)),
                     Diagonal(x, y, 0, 0, w - Slant, 1));
    case 'Q':
        return Union(Ring(x, y, 0, 0, w, 1, 0.34, s), Diagonal(x, y, w * 0.42, 0.6, w - Slant, 1));
    case 'S': {
        double upper = Intersect(Ring(x, y, 0, 0, w, 0.5 + s / 2, 0.26, s),
                                 -Box(x, y, w * 0.5, s, w + 1, 0.5 - s / 2, 0));
        double lower = Intersect(Ring(x, y, 0, 0.5 - s / 2, w, 1, 0.26, s),
                                 -Box(x, y, -1, 0.5 + s / 2, w * 0.5, 1 - s, 0));
        return Union(upper, lower);
    }
    case 'U':
        return Intersect(Ring(x, y, 0, -1, w, 1, 0.34, s), -y);
    case 'W': {
        const double q = w / 4 - Slant / 2;
        return Union(
            Union(Diagonal(x, y, 0, 0, q, 1), Diagonal(x, y, w / 2 - Slant / 2, 0.3, q, 1)),
            Union(Diagonal(x, y, w / 2 - Slant / 2, 0.3, w - q - Slant, 1),
                  Diagonal(x, y, w - Slant, 0, w - q - Slant, 1)));
    }
    case 'X':
        return Union(Diagonal(x, y, 0, 0, w - Slant, 1), Diagonal(x, y, w - Slant, 0, 0, 1));
    case 'Z':
        return Union(Union(Box(x, y, 0, 0, w, s), Box(x, y, 0, 1 - s, w, 1)),
                     Diagonal(x, y, w - Slant, s * 0.5, 0, 1 - s * 0.5));
    case '0':
        return Ring(x, y, 0, 0, w, 1, 0.3, s * 0.88);
    case '1':
        return Union(Box(x, y, w - s, 0, w, 1), Diagonal(x, y, w - s - Slant * 0.6, 0, 0, 0.34));
    case '2': {
        double arc =
            Intersect(Ring(x, y, 0, 0, w, 0.62, 0.3, s * 0.88), Union(y - 0.31, w / 2 - x));
        return Union(Union(arc, Diagonal(x, y, w - Slant, 0.4, 0, 1 - s)),
                     Box(x, y, 0, 1 - s * 0.88, w, 1));
    }
    case '3': {
        const double s3 = s * 0.88;
        // The bowls open to the left past their stroke, or the 3 would read as an 8.
        double upper = Intersect(Ring(x, y, 0, 0, w, 0.5 + s3 / 2, 0.26, s3), w * 0.36 - x);
        double lower = Intersect(Ring(x, y, 0, 0.5 - s3 / 2, w, 1, 0.28, s3), w * 0.36 - x);
        return Union(upper, lower);
    }
    case '4':
        return Union(
            Union(Box(x, y, w * 0.62, 0, w * 0.62 + s, 1), Box(x, y, 0, 0.62, w, 0.62 + s)),
            Diagonal(x, y, w * 0.62 - Slant * 0.4, 0, 0, 0.62 + s * 0.2));
    case '5': {
        const double s5 = s * 0.88;
        double bowl = Intersect(Ring(x, y, 0, 0.4, w, 1, 0.28, s5), w * 0.2 - x);
        return Union(Union(Box(x, y, 0, 0, w, s5), Box(x, y, 0, 0, s5, 0.4 + s5)), bowl);
    }
    case '6': {
        // The 9 turned over.
        const double r = 0.3, s6 = s * 0.88;
        double bottom = Ring(x, y, 0, 0.34, w, 1, r, s6);
        double full = Ring(x, y, 0, 0, w, 1, r, s6);
        double keep = Union(x - w / 2, y - r); // left half, or the top arc
        return Union(bottom, Intersect(Intersect(full, y - 0.6), keep));
    }
    case '8': {
        const double s8 = s * 0.85;
        return Union(Ring(x, y, w * 0.05, 0, w * 0.95, 0.5 + s8 * 0.45, 0.24, s8),
                     Ring(x, y, 0, 0.5 - s8 * 0.45, w, 1, 0.28, s8));
    }
    default:
        return Far;
    }
}

double TextLine::Width() const {
    double total = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Tracking goes only between glyphs: "97" with tracking 0.1 is 0.74 + 0.1 + 0.70 = 1.54
        // wide.
        total += GlyphWidth(text[i]) + (i + 1 < text.size() ? tracking : 0.0);
    }
    return total;
}

double TextLine::Distance(double x, double y) const {
    // The result stays Far for empty text and for points 1.0 or more to the side of every glyph,
    // so it works as a distance only near the text.
    double d = Far, left = 0;
    for (char c : text) {
        double w = GlyphWidth(c);
        // Only glyphs near the point matter; the others are far away.
        if (x > left - 1.0 && x < left + w + 1.0) {
            d = std::min(d, GlyphDistance(c, x - left, y));
        }
        left += w + tracking;
    }
    return d;
}

} // namespace gen
