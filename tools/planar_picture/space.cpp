#include "tools/planar_picture/space.h"

#include <cmath>

#include "tools/common/gen_math.h"

using namespace gen;

namespace {

// Planet and ring in display units; the ring's plane is seen tilted and nearly edge-on.
constexpr double PlanetX = 116.0, PlanetY = 48.0, PlanetR = 42.0;
constexpr double RingTilt = -0.32, RingSquash = 0.26, RingIn = 1.32, RingOut = 2.15;
constexpr double MoonX = 30.0, MoonY = 20.0, MoonR = 8.5;

struct V3 {
    double x, y, z;
};
double Dot(V3 a, V3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
V3 Normalise(V3 a) {
    double n = std::sqrt(Dot(a, a));
    return {a.x / n, a.y / n, a.z / n};
}

// Space around the planet, in planet radii: x right, y down, z towards the viewer.
const V3 Sunlight = Normalise({-0.62, -0.42, 0.66});

// Unit axes of the ring plane: E1 along its long axis on screen, E2 across, tipped so that
// its lower half on screen is the near half.
V3 RingAxis1() {
    return {Cos(RingTilt), Sin(RingTilt), 0};
}
V3 RingAxis2() {
    double k = RingSquash;
    return {-k * Sin(RingTilt), k * Cos(RingTilt), std::sqrt(1 - k * k)};
}

// Brightness (0..1) of the ring's material at radius R, in planet radii.
double RingDensity(double r) {
    if (r < RingIn || r > RingOut) {
        return 0;
    }
    double t = (r - RingIn) / (RingOut - RingIn);
    double bands = 0.55 + 0.45 * Sin(t * 38.0) * Sin(t * 11.0 + 1.0);
    double gap = SmoothStep(0.015, 0.0, std::fabs(t - 0.62) - 0.035); // a dark division
    return Clamp01((0.35 + 0.6 * bands) * (1 - 0.92 * gap) * SmoothStep(0.0, 0.05, t) *
                   SmoothStep(1.0, 0.9, t));
}

// Does the ray from P towards the sun meet the planet?
bool InPlanetShadow(V3 p) {
    double b = Dot(p, Sunlight), c = Dot(p, p) - 1.0;
    return b < 0 && b * b - c > 0;
}

Rgb Nebula(double u, double v) {
    double n1 = Fbm(u / 38.0, v / 38.0, 5, 301);
    double n2 = Fbm(u / 22.0 + 4.0, v / 22.0 - 2.0, 4, 302);
    double cloud = SmoothStep(0.45, 0.78, n1);
    Rgb c = MixRgb(Hex(0x1a0838), Hex(0x5a1870), SmoothStep(0.4, 0.8, n2)) * cloud;
    return c + Hex(0x0a3a5a) * (0.5 * SmoothStep(0.5, 0.8, n2) * (1 - cloud));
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

// The ring at screen point (u, v): colour, coverage and whether it is the near half.
bool Ring(double u, double v, Rgb& colour, double& alpha, bool& front) {
    double dx = (u - PlanetX) / PlanetR, dy = (v - PlanetY) / PlanetR;
    double c = Cos(RingTilt), s = Sin(RingTilt);
    double a = c * dx + s * dy, b = (-s * dx + c * dy) / RingSquash;
    double r = std::sqrt(a * a + b * b);
    alpha = RingDensity(r);
    if (alpha <= 0) {
        return false;
    }
    front = b > 0;
    V3 e1 = RingAxis1(), e2 = RingAxis2();
    V3 p = {a * e1.x + b * e2.x, a * e1.y + b * e2.y, a * e1.z + b * e2.z};
    double t = (r - RingIn) / (RingOut - RingIn);
    colour = MixRgb(Hex(0xf0c8c8), Hex(0x9a78c0), t) * (0.6 + 0.4 * alpha);
    if (InPlanetShadow(p)) {
        colour = colour * 0.12;
    }
    return true;
}

bool Planet(double u, double v, Rgb& colour) {
    double dx = (u - PlanetX) / PlanetR, dy = (v - PlanetY) / PlanetR;
    double r2 = dx * dx + dy * dy;
    if (r2 >= 1.0) {
        return false;
    }
    V3 n = {dx, dy, std::sqrt(1.0 - r2)};
    double lit = Dot(n, Sunlight);
    // Cloud bands run parallel to the ring: latitude about the ring plane's normal.
    V3 e1 = RingAxis1(), e2 = RingAxis2();
    V3 normal = {e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
    double lat = Dot(n, normal);
    double turb = Fbm(n.x * 3.0 + 2.0, lat * 9.0, 4, 77) - 0.5;
    double band = lat * 5.5 + turb * 0.9;
    double w = 0.5 + 0.5 * Sin(band * Pi);
    double w2 = 0.5 + 0.5 * Sin(band * 2.3 * Pi + 0.7);
    Rgb base = MixRgb(Hex(0x3a5aa8), Hex(0xe89aa8), w);
    base = MixRgb(base, Hex(0x7ad0d8), 0.35 * w2);
    // A great storm: an oval vortex in the southern bands, with a dark collar.
    double sx = (n.x + 0.3) / 0.15, sy = (lat - 0.34) / 0.06;
    double storm = std::sqrt(sx * sx + sy * sy);
    if (storm < 1.25) {
        double swirl = 0.5 + 0.5 * Sin(storm * 9.0 - Atan2(sy, sx) * 2.0);
        Rgb eye = MixRgb(Hex(0xe8a098), Hex(0xb05a80), swirl * SmoothStep(0.0, 0.9, storm));
        double collar = SmoothStep(0.8, 1.0, storm) * SmoothStep(1.25, 1.05, storm);
        base = MixRgb(base, eye, 0.8 * SmoothStep(1.05, 0.7, storm));
        base = base * (1.0 - 0.3 * collar);
    }
    double diffuse = SmoothStep(-0.12, 0.9, lit);
    // The ring's shadow: follow the sunlight from the surface to the ring plane.
    double ln = Dot(Sunlight, normal);
    if (std::fabs(ln) > 1e-6) {
        double s = -Dot(n, normal) / ln;
        if (s > 0) {
            V3 q = {n.x + s * Sunlight.x, n.y + s * Sunlight.y, n.z + s * Sunlight.z};
            double qa = Dot(q, e1), qb = Dot(q, e2);
            diffuse *= 1.0 - 0.75 * RingDensity(std::sqrt(qa * qa + qb * qb));
        }
    }
    colour = base * (0.05 + 0.95 * diffuse);
    // Atmosphere: a cyan rim on the lit side.
    double rim = Pow(1.0 - n.z, 3.0);
    colour = colour + Hex(0x60d8ff) * (0.7 * rim * SmoothStep(-0.3, 0.6, lit));
    return true;
}

bool Moon(double u, double v, Rgb& colour) {
    double dx = (u - MoonX) / MoonR, dy = (v - MoonY) / MoonR;
    double r2 = dx * dx + dy * dy;
    if (r2 >= 1.0) {
        return false;
    }
    V3 n = {dx, dy, std::sqrt(1.0 - r2)};
    double lit = SmoothStep(-0.1, 0.8, Dot(n, Sunlight));
    double surface = Fbm(dx * 2.5 + 9, dy * 2.5, 4, 88);
    double craters = SmoothStep(0.55, 0.7, Fbm(dx * 4 + 1, dy * 4 - 3, 2, 89));
    Rgb base = MixRgb(Hex(0x8a80a8), Hex(0xd8d0e8), surface) * (1 - 0.35 * craters);
    colour = base * (0.04 + 0.96 * lit) + Hex(0x60b8ff) * (0.25 * Pow(1 - n.z, 2.0) * lit);
    return true;
}

} // namespace

Rgb ShadeSpace(double x, double y) {
    double u = x, v = y * RowAspect;
    Rgb c = Nebula(u, v) + Hex(0xffffff) * Stars(u, v);
    Rgb moon;
    if (Moon(u, v, moon)) {
        c = moon;
    }
    Rgb ring;
    double alpha = 0;
    bool front = false;
    bool onRing = Ring(u, v, ring, alpha, front);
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
    // The text stands on the lower left: darken towards it so the ink reads. The left and
    // bottom edges melt into the black screen around the picture.
    double quiet = SmoothStep(60.0, 118.0, v) * (1.0 - SmoothStep(110.0, 179.0, u) * 0.8);
    double edges = SmoothStep(0.0, 30.0, u) * SmoothStep(PlanarHeight * RowAspect, 92.0, v);
    return c * ((1.0 - 0.85 * quiet) * edges);
}
