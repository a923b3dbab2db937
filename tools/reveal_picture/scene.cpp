#include "tools/reveal_picture/scene.h"

#include <cmath>

#include "tools/common/gen_math.h"
#include "tools/common/lettering.h"

using namespace gen;

namespace {

constexpr double RowAspect = 1.2;                        // display units per row
constexpr double HorizonY = 121.0;                       // row of the horizon
constexpr double SunX = 160.0, SunY = 76.0, SunR = 56.0; // units: x, rows, display units

Rgb SkyColour(double y) {
    struct Stop {
        double y;
        uint32_t c;
    };
    static const Stop stops[] = {{0, 0x05021a},  {40, 0x120632},  {72, 0x2e0b52},
                                 {98, 0x6c1470}, {112, 0xc02a78}, {121, 0xff7a4a}};
    if (y <= stops[0].y) {
        return Hex(stops[0].c);
    }
    for (int i = 1; i < 6; ++i) {
        if (y <= stops[i].y) {
            double t = SmoothStep(stops[i - 1].y, stops[i].y, y);
            return MixRgb(Hex(stops[i - 1].c), Hex(stops[i].c), t);
        }
    }
    return Hex(stops[5].c);
}

double Stars(double x, double y) {
    // One candidate star per 5x5 cell, jittered; brightness falls towards the horizon glow.
    double total = 0;
    int cx = static_cast<int>(std::floor(x / 5)), cy = static_cast<int>(std::floor(y / 5));
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            int gx = cx + i, gy = cy + j;
            double h = HashUnit(gx, gy, 7);
            if (h > 0.32) {
                continue;
            }
            double sx = gx * 5 + 5 * HashUnit(gx, gy, 8), sy = gy * 5 + 5 * HashUnit(gx, gy, 9);
            double dx = x - sx, dy = (y - sy) * RowAspect;
            double size = 0.35 + 0.9 * Pow(HashUnit(gx, gy, 10), 4.0);
            double b = Exp(-(dx * dx + dy * dy) / (size * size));
            // The brightest few get a small cross.
            if (h < 0.02) {
                b += 0.5 * Exp(-dy * dy * 6) * Exp(-std::fabs(dx) * 0.9) +
                     0.5 * Exp(-dx * dx * 6) * Exp(-std::fabs(dy) * 0.9);
            }
            total += b * (0.4 + 0.6 * HashUnit(gx, gy, 11));
        }
    }
    return total * (1.0 - SmoothStep(40, 100, y));
}

// Sun: returns coverage in .a via the out parameter and colour.
bool Sun(double x, double y, Rgb& colour) {
    double dx = x - SunX, dy = (y - SunY) * RowAspect;
    double r = std::sqrt(dx * dx + dy * dy);
    if (r > SunR) {
        return false;
    }
    double v = (dy / SunR + 1) / 2; // 0 top, 1 bottom
    // Bands cut out of the lower half, thicker downwards.
    if (v > 0.5) {
        double band = (v - 0.5) / 0.5; // 0..1
        double period = 0.105;
        double phase = Fract((band + 0.02) / period);
        double gap = 0.12 + 0.55 * band;
        if (phase < gap) {
            return false;
        }
    }
    Rgb top = Hex(0xfff6a0), mid = Hex(0xffa040), low = Hex(0xff2e7e);
    colour = v < 0.45 ? MixRgb(top, mid, SmoothStep(0.0, 0.45, v))
                      : MixRgb(mid, low, SmoothStep(0.45, 1.0, v));
    // A faint rim darkening keeps the disc round.
    colour = colour * (1.0 - 0.18 * SmoothStep(0.85, 1.0, r / SunR));
    return true;
}

// Height above the horizon (rows) of the far and the near range at column x.
double FarRidge(double x) {
    double n = Fbm(x / 38.0, 3.7, 5, 21);
    double envelope = 0.55 + 0.45 * SmoothStep(0, 110, std::fabs(x - 160));
    return (6 + 26 * n * n) * envelope;
}

double NearRidge(double x) {
    double side = SmoothStep(40, 160, std::fabs(x - 160));
    double n = Fbm(x / 22.0, 9.1, 5, 33);
    return 2 + side * (14 + 30 * n) + 4 * n;
}

Rgb Mountains(double x, double y, bool& hit) {
    double above = HorizonY - y; // rows above the horizon
    hit = false;
    if (above < -0.5) {
        return {};
    }
    double nearH = NearRidge(x);
    double farH = FarRidge(x);
    const double e = 0.5;
    if (above < nearH) {
        hit = true;
        double slope = (NearRidge(x + e) - NearRidge(x - e)) / (2 * e); // rows per column
        // Faces turned towards the sun in the middle are lit at the ridge.
        double towardsSun = (x < SunX ? slope : -slope);
        double rim = SmoothStep(2.5, 0.0, nearH - above) * Clamp01(0.4 + towardsSun);
        double depth = Clamp01((nearH - above) / 30.0);
        Rgb base = MixRgb(Hex(0x2a0c48), Hex(0x0e0420), depth);
        Rgb lines = {};
        // Contour lines of the neon wireframe.
        double contour = Fract((nearH - above) / 4.5 + Fbm(x / 9, y / 9, 2, 5) * 0.6);
        double line = SmoothStep(0.12, 0.0, std::fabs(contour - 0.5) - 0.38);
        lines = Hex(0x9a2ad0) * (line * 0.35 * (1 - depth * 0.7));
        return base + lines + Hex(0xff5aa0) * (rim * 0.9);
    }
    if (above < farH) {
        hit = true;
        double depth = Clamp01((farH - above) / 26.0);
        Rgb base = MixRgb(Hex(0x5a1866), Hex(0x3a0e52), depth);
        double rim = SmoothStep(1.6, 0.0, farH - above);
        // Haze from the glow at the horizon.
        Rgb haze = Hex(0xd04a7a) * (0.35 * SmoothStep(12, 0, above));
        return base + haze + Hex(0xff8ab0) * (rim * 0.55);
    }
    return {};
}

Rgb Ground(double x, double y) {
    double below = y - HorizonY; // > 0
    // Camera 1.6 units above a plane; the focal length makes the grid squares read square.
    const double camera = 1.6, focal = 64.0;
    double z = camera * focal / (below * RowAspect);
    double wx = (x - 160) * z / focal;
    double travel = 0.35; // grid offset along the depth
    // Line widths in world units grow with the footprint of a pixel.
    double footX = z / focal, footZ = z * z / (camera * focal) * RowAspect;
    double fx = std::fabs(Fract(wx + 0.5) - 0.5), fz = std::fabs(Fract(z + travel) - 0.5);
    double lineX = SmoothStep(0.03 + footX * 0.9, 0.0, fx);
    double lineZ = SmoothStep(0.03 + footZ * 0.9, 0.0, fz) * (1.0 - SmoothStep(3, 28, z));
    // Lines get thinner and dimmer in the distance, melting into the horizon haze.
    double fade = Exp(-z / 30.0);
    Rgb neon = MixRgb(Hex(0xff3ad0), Hex(0x48e8ff), SmoothStep(2, 14, z) * 0.0 + 0.0);
    Rgb base = MixRgb(Hex(0x1a0630), Hex(0x050012), SmoothStep(0, 60, below));
    Rgb c = base + neon * (std::max(lineX, lineZ) * (0.35 + 0.65 * fade));
    // Glow of the lines close to the viewer.
    c = c + neon * (0.12 * (Exp(-fx * fx * 60) + Exp(-fz * fz * 60)) * fade);
    // Reflection of the sun: a shimmering column below it.
    double rx = (x - SunX) / (SunR * 0.55);
    double shimmer = 0.6 + 0.4 * Sin(below * 1.7 + Sin(below * 0.37) * 2.0);
    double reflect = Exp(-rx * rx * 2.2) * Exp(-below / 26.0) * shimmer;
    c = c + Hex(0xff6a5a) * (0.55 * reflect);
    // Horizon haze.
    c = c + Hex(0xff5a6a) * (0.5 * Exp(-below / 3.5));
    return c;
}

// The crystal: an octahedron, taller than wide, turned and tilted, floating above the grid.
struct V3 {
    double x, y, z;
};
V3 Add(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 Scale(V3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Normalise(V3 a) {
    return Scale(a, 1.0 / std::sqrt(Dot(a, a)));
}

constexpr double CrystalHalfW = 6.2; // display units
constexpr double CrystalStretch = 1.45;

V3 Rotate(V3 p, double yaw, double pitch) {
    double cy = Cos(yaw), sy = Sin(yaw), cp = Cos(pitch), sp = Sin(pitch);
    V3 a = {cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z};
    return {a.x, cp * a.y - sp * a.z, sp * a.y + cp * a.z};
}

bool Crystal(double x, double y, Rgb& colour) {
    // Screen offsets in units of the crystal's half width; y up.
    double u = (x - CrystalX) / CrystalHalfW;
    double v = -(y - CrystalY) * RowAspect / CrystalHalfW;
    if (std::fabs(u) > 1.6 || std::fabs(v) > 2.0) {
        return false;
    }
    const double yaw = 0.42, pitch = -0.28;
    // Orthographic ray along +z (into the screen) in crystal space.
    V3 o = Rotate({u, v, -5}, -yaw, 0), d = Rotate({0, 0, 1}, -yaw, 0);
    o = Rotate(o, 0, -pitch);
    d = Rotate(d, 0, -pitch);
    // Undo the crystal's rotation: apply the inverse in reverse order.
    double tIn = -1e9, tOut = 1e9;
    V3 nIn = {0, 0, -1};
    for (int s = 0; s < 8; ++s) {
        V3 n = {s & 1 ? 1.0 : -1.0, (s & 2 ? 1.0 : -1.0) / CrystalStretch, s & 4 ? 1.0 : -1.0};
        double nd = Dot(n, d), no = Dot(n, o);
        double t = (1.0 - no) / nd;
        if (nd < 0) {
            if (t > tIn) {
                tIn = t;
                nIn = n;
            }
        } else if (t < tOut) {
            tOut = t;
        }
    }
    if (tIn >= tOut) {
        return false;
    }
    // Facet normal back in view space (x right, y up, z into the screen).
    V3 n = Normalise(nIn);
    n = Rotate(n, 0, pitch);
    n = Rotate(n, yaw, 0);
    V3 light = Normalise({-0.5, 0.8, -0.6}); // upper left, in front
    V3 back = Normalise({0.2, 0.1, 0.9});    // the sun behind the crystal
    double diffuse = Clamp01(Dot(n, light));
    double rim = Clamp01(Dot(n, back));
    // Facets facing up mirror the dark sky, facets facing down the glowing grid.
    Rgb env = n.y > 0 ? MixRgb(Hex(0x3a2a9a), Hex(0x0a0a40), n.y)
                      : MixRgb(Hex(0x4a2a8a), Hex(0xff3ad0), -n.y);
    Rgb body = MixRgb(Hex(0x0a6a9a), Hex(0x7af8ff), diffuse);
    colour = body * 0.6 + env * 0.5 + Hex(0xff7ab0) * (0.5 * rim);
    // Specular glint on the facet turned most to the light.
    V3 h = Normalise(Add(light, {0, 0, -1}));
    double spec = Pow(Clamp01(Dot(n, h)), 24.0);
    colour = colour + Hex(0xffffff) * spec;
    return true;
}

Rgb CrystalGlow(double x, double y) {
    double dx = (x - CrystalX) / 11.0, dy = (y - CrystalY) * RowAspect / 11.0;
    double r2 = dx * dx + dy * dy;
    Rgb glow = Hex(0x30b0ff) * (0.35 * Exp(-r2 * 1.2));
    // Sparkle across the upper tip.
    double tx = x - (CrystalX + 1.0), ty = (y - (CrystalY - 7.0)) * RowAspect;
    double sparkle = Exp(-ty * ty * 1.5) * Exp(-std::fabs(tx) * 0.45) +
                     Exp(-tx * tx * 1.5) * Exp(-std::fabs(ty) * 0.45);
    return glow + Hex(0xe0f8ff) * (0.8 * sparkle);
}

// Shadow and reflected glow on the grid below the floating crystal.
Rgb CrystalOnGround(double x, double y, Rgb c) {
    double dx = (x - CrystalX) / 9.0, dy = (y - (CrystalY + 10.5)) * RowAspect / 2.2;
    double r2 = dx * dx + dy * dy;
    double shadow = 0.6 * Exp(-r2 * 1.5);
    c = c * (1.0 - shadow);
    return c + Hex(0x30c0ff) * (0.35 * Exp(-r2 * 0.5));
}

} // namespace

Rgb ShadeSunset(double x, double y) {
    Rgb c;
    bool mountain = false;
    Rgb m = Mountains(x, y, mountain);
    if (mountain) {
        c = m;
    } else if (y < HorizonY) {
        c = SkyColour(y);
        Rgb sun;
        double dx = x - SunX, dy = (y - SunY) * RowAspect;
        double r = std::sqrt(dx * dx + dy * dy);
        // Halo around the sun, strongest near the horizon.
        c = c + Hex(0xff3a8a) * (0.45 * Exp(-(r - SunR) / 18.0) * (r > SunR ? 1.0 : 1.0));
        if (Sun(x, y, sun)) {
            c = sun;
        } else {
            c = c + Hex(0xffffff) * Stars(x, y);
        }
    } else {
        c = CrystalOnGround(x, y, Ground(x, y));
    }
    Rgb crystal;
    if (Crystal(x, y, crystal)) {
        c = crystal;
    }
    return c + CrystalGlow(x, y);
}
