/*
 * Gives the colour of the neon sunset at one picture point by asking its layers in turn. The
 * mountains are tried first; a point they leave open becomes sky above the horizon or grid floor
 * below it, and the crystal and palms are then laid over the result. Layer tests return true and
 * fill their colour argument on a hit, so the order of the calls decides what hides what. Colours
 * depend only on the position and fixed noise seeds, so the same point gives the same result.
 */
#include "tools/reveal_picture/scene.h"

#include <cmath>

#include "tools/common/gen_math.h"

using namespace gen;

namespace {

// Finds the first stop at or below y and blends from the one above it: y = 80 lies between stops
// 70 and 96, so it mixes 0x2a0a54 into 0x661470. The loop bound 6 and the final index 5 must
// follow the table's length.
Rgb SkyColour(double y) {
    struct Stop {
        double y;
        uint32_t c;
    };
    static const Stop stops[] = {{0, 0x04021a},  {36, 0x0e0634},  {70, 0x2a0a54},
                                 {96, 0x661470}, {110, 0xb8287a}, {121, 0xff8048}};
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

// Wisps of a nebula high in the sky.
Rgb SkyWisps(double x, double y) {
    double n = Fbm(x / 70.0 + 3.0, y / 30.0, 5, 61);
    double m = Fbm(x / 28.0, y / 16.0 + 7.0, 4, 62);
    // The wisps gather along a slanted line, at row 34 in column 160 and about row 15 at the left
    // edge, and thin out over some 22 rows either side.
    double band = Exp(-((y - 34 - 0.12 * (x - 160)) * (y - 34 - 0.12 * (x - 160))) / 500.0);
    double cloud = SmoothStep(0.42, 0.8, n) * band * (0.6 + 0.4 * m);
    return MixRgb(Hex(0x3a1a8a), Hex(0x8a2a9a), m) * (0.5 * cloud);
}

double Stars(double x, double y) {
    // One candidate star per 5x5 cell, jittered; they fade towards the horizon glow.
    double total = 0;
    int cx = static_cast<int>(std::floor(x / 5)), cy = static_cast<int>(std::floor(y / 5));
    // A star may sit near its cell's border and shine into the next, so the neighbouring cells are
    // summed too; with the own cell alone, stars would be cut off at cell edges.
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            int gx = cx + i, gy = cy + j;
            double h = HashUnit(gx, gy, 7);
            if (h > 0.3) {
                continue;
            }
            double sx = gx * 5 + 5 * HashUnit(gx, gy, 8), sy = gy * 5 + 5 * HashUnit(gx, gy, 9);
            double dx = x - sx, dy = (y - sy) * RowAspect;
            double size = 0.35 + 0.8 * Pow(HashUnit(gx, gy, 10), 4.0);
            double b = Exp(-(dx * dx + dy * dy) / (size * size));
            if (h < 0.018) {
                // The brightest few carry a small cross.
                b += 0.45 * Exp(-dy * dy * 6) * Exp(-std::fabs(dx) * 0.8) +
                     0.45 * Exp(-dx * dx * 6) * Exp(-std::fabs(dy) * 0.8);
            }
            total += b * (0.35 + 0.65 * HashUnit(gx, gy, 11));
        }
    }
    return total * (1.0 - SmoothStep(45, 100, y));
}

// Long thin clouds drifting in front of the sun, lit from below by it.
bool Clouds(double x, double y, Rgb& colour) {
    struct Streak {
        double y, left, right, thickness;
        uint32_t seed;
    };
    static const Streak streaks[] = {{57.0, 150, 300, 2.0, 3}, {73.0, 30, 195, 2.6, 4}};
    for (const Streak& s : streaks) {
        if (x < s.left - 20 || x > s.right + 20) {
            continue;
        }
        // Reversed SmoothStep limits make a falling ramp. The first streak grows from column 130
        // to 180 and shrinks from 270 to 320; as thickness reaches zero, no row passes the test
        // below and the tip closes.
        double along =
            SmoothStep(s.left - 20, s.left + 30, x) * SmoothStep(s.right + 20, s.right - 30, x);
        double wobble = 1.5 * (Fbm(x / 40.0, s.y, 3, s.seed) - 0.5);
        double thick = s.thickness * along * (0.5 + Fbm(x / 18.0, s.y + 3, 3, s.seed + 9));
        double dy = y - (s.y + wobble);
        if (std::fabs(dy) < thick) {
            double lower = SmoothStep(-0.2, 1.0, dy / std::max(thick, 1e-6)); // 1 at the underside
            colour = MixRgb(Hex(0x3a0c52), Hex(0xff7a8a), 0.75 * lower * lower);
            return true;
        }
    }
    return false;
}

bool Sun(double x, double y, Rgb& colour) {
    double dx = x - SunX, dy = (y - SunY) * RowAspect;
    double r = std::sqrt(dx * dx + dy * dy);
    if (r > SunR) {
        return false;
    }
    double v = (dy / SunR + 1) / 2; // 0 top, 1 bottom
    // Slots cut through the lower half, wider towards the horizon.
    if (v > 0.48) {
        double band = (v - 0.48) / 0.52;
        double phase = Fract((band + 0.03) / 0.112);
        // A slot's share of each 0.112 period grows with depth: 35% at band 0.5, 60% at the
        // bottom. The 0.03 offset starts the first period at phase 0.27, past its slot, so the
        // stripes begin with solid sun. Returning false lets the sky and its glow show through.
        if (phase < 0.1 + 0.5 * band) {
            return false;
        }
    }
    Rgb top = Hex(0xfff8b0), mid = Hex(0xffa23a), low = Hex(0xff2a80);
    colour = v < 0.42 ? MixRgb(top, mid, SmoothStep(0.0, 0.42, v))
                      : MixRgb(mid, low, SmoothStep(0.42, 1.0, v));
    colour = colour * (1.0 - 0.15 * SmoothStep(0.88, 1.0, r / SunR));
    return true;
}

// Ridged noise: sharp crests.
double Ridged(double x, double seed, int octaves) {
    double sum = 0, amplitude = 0.55, freq = 1.0;
    for (int o = 0; o < octaves; ++o) {
        double n = ValueNoise(x * freq, seed + o * 3.1, 90 + o);
        // The fold peaks where the noise crosses 0.5, which gives the sharp crest. No term exceeds
        // its amplitude, so four octaves sum to at most about 1.03, which bounds the ridge
        // heights.
        sum += amplitude * (1.0 - std::fabs(2 * n - 1));
        amplitude *= 0.5;
        freq *= 2.1;
    }
    return sum;
}

double FarRidge(double x) {
    double envelope = 0.35 + 0.65 * SmoothStep(10, 150, std::fabs(x - 160));
    double n = Ridged(x / 64.0, 1.7, 4);
    return (3 + 26 * n * n) * envelope;
}

double NearRidge(double x) {
    // Zero within 30 columns of the centre, where only a low rim of 1 + 2n rows remains; the full
    // range stands from 150 columns out.
    double side = SmoothStep(30, 150, std::fabs(x - 160));
    double n = Ridged(x / 46.0, 8.3, 4);
    return 1.0 + side * (10 + 34 * n * n) + 2 * n;
}

bool Mountains(double x, double y, Rgb& colour) {
    double above = HorizonY - y; // rows above the horizon
    // The ridges reach half a row past the horizon, which covers the seam where Ground would
    // divide by almost zero.
    if (above < -0.5) {
        return false;
    }
    const double e = 0.5;
    double nearH = NearRidge(x);
    // The near ridge is tested before the far one because it hides it.
    if (above < nearH) {
        double slope = (NearRidge(x + e) - NearRidge(x - e)) / (2 * e);
        // Slopes turned towards the sun catch its light below the crest.
        double towards = Clamp01(0.35 + (x < SunX ? slope : -slope) * 0.8);
        double below = nearH - above;
        double crest = SmoothStep(2.2, 0.0, below);
        double face = Exp(-below / 7.0) * towards;
        double rock = Fbm(x / 14.0, y / 9.0, 3, 71);
        Rgb base = MixRgb(Hex(0x24093e), Hex(0x0c0320), Clamp01(below / 26.0));
        base = base * (0.8 + 0.4 * rock);
        colour = base + Hex(0xc02a8a) * (0.45 * face) + Hex(0xff6ab0) * (0.85 * crest * towards);
        return true;
    }
    double farH = FarRidge(x);
    if (above < farH) {
        double below = farH - above;
        double slope = (FarRidge(x + e) - FarRidge(x - e)) / (2 * e);
        double towards = Clamp01(0.4 + (x < SunX ? slope : -slope));
        Rgb base = MixRgb(Hex(0x5a1a70), Hex(0x3a0e56), Clamp01(below / 24.0));
        // Haze from the glow at the horizon.
        base = base + Hex(0xd8487a) * (0.4 * SmoothStep(14, 0, above));
        colour = base + Hex(0xff90b8) * (0.5 * SmoothStep(1.6, 0.0, below) * towards);
        return true;
    }
    return false;
}

Rgb Ground(double x, double y) {
    double below = y - HorizonY; // > 0
    // Camera 1.6 units above the plane; the grid's squares read square close by.
    const double camera = 1.6, focal = 60.0;
    // Depth by perspective division, so below must be positive. With rows 1.2 units tall, 80 rows
    // under the horizon gives z = 1 and 8 rows gives z = 10.
    double z = camera * focal / (below * RowAspect);
    double wx = (x - 160) * z / focal;
    // Pixel footprint in grid units, across and along.
    double footX = z / focal, footZ = z * z / (camera * focal) * RowAspect;
    // Distance to the nearest grid line, 0 to 0.5: lines lie at whole wx and at z = 0.2, 1.2 and
    // so on. For wx = 2.1 this gives 0.1.
    double fx = std::fabs(Fract(wx + 0.5) - 0.5), fz = std::fabs(Fract(z + 0.3) - 0.5);
    double widthX = 0.035 + footX * 0.6, widthZ = 0.035 + footZ * 0.6;
    // Where the lines crowd closer than about two pixels they melt into an even glow.
    double crowdX = SmoothStep(0.07, 0.22, footX), crowdZ = SmoothStep(0.07, 0.22, footZ);
    // Far lines are replaced by a constant 0.22, since sampling them one by one would give moire.
    // Cross lines have melted by about z = 4.2, lengthwise ones only by 13.2.
    double lineX = Mix(SmoothStep(widthX, 0.0, fx), 0.22, crowdX);
    double lineZ = Mix(SmoothStep(widthZ, 0.0, fz), 0.22, crowdZ);
    double fade = Exp(-z / 36.0);
    Rgb neon = MixRgb(Hex(0xff38d8), Hex(0xff6a9a), SmoothStep(4, 30, z));
    // A glossy floor mirrors the sky faintly.
    Rgb floor = MixRgb(Hex(0x2a0a40), Hex(0x06011a), SmoothStep(0, 50, below));
    // The larger of the two, not the sum, keeps crossings from being brighter than the lines.
    Rgb c = floor + neon * (std::max(lineX, lineZ) * (0.4 + 0.6 * fade));
    c = c + neon * (0.1 * (Exp(-fx * fx * 50) + Exp(-fz * fz * 50)) * fade * (1 - crowdZ));
    // The sun's reflection: a broken column of light below it.
    double rx = (x - SunX) / (SunR * 0.6);
    double ripple = 0.55 + 0.45 * Sin(below * 1.9 + 1.3 * Sin(below * 0.31 + x * 0.05));
    double reflect = Exp(-rx * rx * 2.5) * Exp(-below / 22.0) * ripple;
    c = c + Hex(0xff8a50) * (0.7 * reflect);
    // Haze on the horizon.
    return MixRgb(c, Hex(0xe8487a), 0.85 * Exp(-below / 5.0));
}

} // namespace

Rgb ShadeSunset(double x, double y) {
    Rgb c;
    // Nothing to do on a hit: Mountains has already written c.
    if (Mountains(x, y, c)) {
    } else if (y < HorizonY) {
        c = SkyColour(y) + SkyWisps(x, y);
        double dx = x - SunX, dy = (y - SunY) * RowAspect;
        double r = std::sqrt(dx * dx + dy * dy);
        // Inside the disc's radius the glow is at full strength, so the slots between the stripes
        // show bright sky.
        c = c + Hex(0xff3a8a) * (0.42 * Exp(-std::max(r - SunR, 0.0) / 20.0));
        Rgb sun;
        // Clouds come before the sun so that they cross its face; stars are added only where
        // neither is hit.
        if (Clouds(x, y, sun)) {
            c = sun;
        } else if (Sun(x, y, sun)) {
            c = sun;
        } else {
            c = c + Hex(0xffffff) * Stars(x, y);
        }
        // The glow is added before the lettering replaces c; afterwards it would tint the chrome.
        c = c + LogoGlow(x, y);
        if (ShadeLogo(x, y, sun)) {
            c = sun;
        }
    } else {
        c = CrystalOnGround(x, y, Ground(x, y));
    }
    Rgb special;
    c = c + CrystalGlow(x, y);
    if (ShadeCrystal(x, y, special)) {
        c = special;
    } else if (CrystalOutline(x, y)) {
        // The outline is the same solid slightly enlarged, so it may be tested only after the
        // crystal itself has missed, or it would cover the whole stone.
        c = Hex(0x0a0630);
    }
    c = c + CrystalGlint(x, y);
    if (ShadePalms(x, y, special)) {
        c = special;
    }
    // Added lights can push components past full brightness; the caller clamps them.
    return c;
}
