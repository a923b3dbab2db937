#include "tools/planar_picture/space.h"

#include <cmath>

#include "tools/common/gen_math.h"

using namespace gen;

namespace {

// A planar-mode row is 0.6 of a column wide on the 4:3 monitor (400 lines, 320 columns).
constexpr double RowAspect = 0.6;

constexpr double PlanetX = 116.0, PlanetY = 48.0, PlanetR = 42.0; // display units
constexpr double RingTilt = -0.32, RingSquash = 0.26, RingIn = 1.32, RingOut = 2.15;

struct Light {
    double x, y, z;
};
const Light Sunlight = {-0.62, -0.42, 0.66}; // from the upper left, in front

Rgb Nebula(double u, double v) {
    double n1 = Fbm(u / 38.0, v / 38.0, 5, 301);
    double n2 = Fbm(u / 22.0 + 4.0, v / 22.0 - 2.0, 4, 302);
    double cloud = SmoothStep(0.45, 0.78, n1);
    Rgb c = MixRgb(Hex(0x1a0838), Hex(0x5a1870), SmoothStep(0.4, 0.8, n2)) * cloud;
    c = c + Hex(0x0a3a5a) * (0.5 * SmoothStep(0.5, 0.8, n2) * (1 - cloud));
    return c;
}

double Stars(double u, double v) {
    double total = 0;
    const double cell = 4.0;
    int cx = static_cast<int>(std::floor(u / cell)), cy = static_cast<int>(std::floor(v / cell));
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            int gx = cx + i, gy = cy + j;
            double h = HashUnit(gx, gy, 41);
            if (h > 0.3) {
                continue;
            }
            double sx = (gx + HashUnit(gx, gy, 42)) * cell, sy = (gy + HashUnit(gx, gy, 43)) * cell;
            double dx = u - sx, dy = v - sy;
            double size = 0.35 + 0.7 * Pow(HashUnit(gx, gy, 44), 5.0);
            total +=
                Exp(-(dx * dx + dy * dy) / (size * size)) * (0.35 + 0.65 * HashUnit(gx, gy, 45));
        }
    }
    return total;
}

// Position on the ring plane, in planet radii: radius and whether the point is on the
// near half (in front of the planet).
void RingPlane(double u, double v, double& radius, bool& front) {
    double dx = (u - PlanetX) / PlanetR, dy = (v - PlanetY) / PlanetR;
    double c = Cos(RingTilt), s = Sin(RingTilt);
    double a = c * dx + s * dy, b = -s * dx + c * dy;
    radius = std::sqrt(a * a + (b / RingSquash) * (b / RingSquash));
    front = b > 0;
}

bool Ring(double u, double v, Rgb& colour, double& alpha) {
    double r;
    bool front;
    RingPlane(u, v, r, front);
    if (r < RingIn || r > RingOut) {
        return false;
    }
    double t = (r - RingIn) / (RingOut - RingIn);
    double bands = 0.55 + 0.45 * Sin(t * 38.0) * Sin(t * 11.0 + 1.0);
    double gap = SmoothStep(0.015, 0.0, std::fabs(t - 0.62) - 0.035); // a dark division
    alpha = Clamp01((0.35 + 0.6 * bands) * (1 - 0.9 * gap) * SmoothStep(0.0, 0.05, t) *
                    SmoothStep(1.0, 0.9, t));
    colour = MixRgb(Hex(0xe0b0c0), Hex(0x8a6ab0), t);
    colour = colour * (0.55 + 0.45 * bands);
    return front || true;
}

bool Planet(double u, double v, Rgb& colour) {
    double dx = (u - PlanetX) / PlanetR, dy = (v - PlanetY) / PlanetR;
    double r2 = dx * dx + dy * dy;
    if (r2 >= 1.0) {
        return false;
    }
    double nz = std::sqrt(1.0 - r2);
    double lit = dx * Sunlight.x + dy * Sunlight.y + nz * Sunlight.z;
    double c = Cos(RingTilt), s = Sin(RingTilt);
    double lat = -s * dx + c * dy; // along the ring's axis
    double turb = Fbm(dx * 3.0 + 2.0, lat * 9.0, 4, 77) - 0.5;
    double band = lat * 5.5 + turb * 0.9;
    double w = 0.5 + 0.5 * Sin(band * Pi);
    double w2 = 0.5 + 0.5 * Sin(band * 2.3 * Pi + 0.7);
    Rgb base = MixRgb(Hex(0x3a5aa8), Hex(0xe89aa8), w);
    base = MixRgb(base, Hex(0x7ad0d8), 0.35 * w2);
    double diffuse = SmoothStep(-0.15, 0.9, lit);
    colour = base * (0.06 + 0.94 * diffuse);
    // Atmosphere: a cyan rim on the lit side.
    double rim = Pow(1.0 - nz, 3.0);
    colour = colour + Hex(0x60d8ff) * (0.7 * rim * SmoothStep(-0.3, 0.6, lit));
    // The ring's shadow on the southern half.
    double rr;
    bool front;
    RingPlane(u, v - 6.0, rr, front);
    if (rr > RingIn && rr < RingOut && !front) {
        colour = colour * 0.55;
    }
    return true;
}

} // namespace

Rgb ShadeSpace(double x, double y) {
    double u = x, v = y * RowAspect;
    Rgb c = Nebula(u, v) + Hex(0xffffff) * Stars(u, v);
    Rgb ring;
    double alpha = 0;
    bool onRing = Ring(u, v, ring, alpha);
    double rr;
    bool front = false;
    RingPlane(u, v, rr, front);
    // Far half of the ring behind the planet, near half in front.
    if (onRing && !front) {
        c = MixRgb(c, ring, alpha);
    }
    Rgb planet;
    if (Planet(u, v, planet)) {
        c = planet;
    } else {
        // Glow of the atmosphere beyond the limb.
        double dx = (u - PlanetX) / PlanetR, dy = (v - PlanetY) / PlanetR;
        double out = std::sqrt(dx * dx + dy * dy) - 1.0;
        c = c + Hex(0x3aa0ff) * (0.35 * Exp(-out * 14.0));
    }
    if (onRing && front) {
        c = MixRgb(c, ring, alpha);
    }
    // The text stands on the lower left: darken towards it so the ink reads.
    double quiet = SmoothStep(60.0, 118.0, v) * (1.0 - SmoothStep(110.0, 179.0, u) * 0.8);
    return c * (1.0 - 0.85 * quiet);
}
