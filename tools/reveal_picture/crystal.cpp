#include <cmath>

#include "tools/common/gen_math.h"
#include "tools/reveal_picture/scene.h"

using namespace gen;

namespace {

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

// A hexagonal bipyramid: inradius 1 at the girdle, tips 1.5 above and below, in crystal
// units; on screen one unit is HalfWidth display units.
constexpr double HalfWidth = 4.7, TipHeight = 1.3;
constexpr double Yaw = 0.30, Pitch = 0.22; // turned, and tipped towards the viewer

V3 Turn(V3 p, double yaw, double pitch) {
    double cy = Cos(yaw), sy = Sin(yaw), cp = Cos(pitch), sp = Sin(pitch);
    V3 a = {cy * p.x + sy * p.z, p.y, -sy * p.x + cy * p.z};
    return {a.x, cp * a.y - sp * a.z, sp * a.y + cp * a.z};
}
// The inverse of Turn.
V3 Unturn(V3 p, double yaw, double pitch) {
    double cy = Cos(yaw), sy = Sin(yaw), cp = Cos(pitch), sp = Sin(pitch);
    V3 a = {p.x, cp * p.y + sp * p.z, -sp * p.y + cp * p.z};
    return {cy * a.x - sy * a.z, a.y, sy * a.x + cy * a.z};
}

V3 FacetNormal(int f) {
    double a = (f % 6) * Pi / 3;
    return {Cos(a), f < 6 ? 1.0 / TipHeight : -1.0 / TipHeight, Sin(a)};
}

// Facet tints: the stone's own colour, different on each face as in a cut gem.
const uint32_t Tints[12] = {0x4ae0ff, 0x1a5ad8, 0x9af4ff, 0x1a2a9a, 0x6ac8ff, 0x0a78c0,
                            0x9a5af0, 0x2a1a90, 0xe04ae0, 0x4a2ac0, 0x1a4ad0, 0xff6ae0};

// Casts the view ray through picture position (x, y) at the crystal grown by GROW; on a
// hit, gives the facet struck and the point, in crystal space.
bool Cast(double x, double y, double grow, int& facet, V3& p) {
    // Screen position in crystal units, y up; an orthographic view along +z.
    double u = (x - CrystalX) / HalfWidth, v = -(y - CrystalY) * RowAspect / HalfWidth;
    if (std::fabs(u) > 1.8 || std::fabs(v) > 2.0) {
        return false;
    }
    V3 o = Unturn({u, v, -6}, Yaw, Pitch), d = Unturn({0, 0, 1}, Yaw, Pitch);
    double tIn = -1e9, tOut = 1e9;
    for (int f = 0; f < 12; ++f) {
        V3 n = FacetNormal(f);
        double nd = Dot(n, d), t = (1.0 + grow - Dot(n, o)) / nd;
        if (nd < 0) {
            if (t > tIn) {
                tIn = t;
                facet = f;
            }
        } else if (t < tOut) {
            tOut = t;
        }
    }
    if (tIn >= tOut) {
        return false;
    }
    p = Add(o, Scale(d, tIn));
    return true;
}

} // namespace

bool CrystalOutline(double x, double y) {
    int facet;
    V3 p;
    return Cast(x, y, 0.16, facet, p);
}

bool ShadeCrystal(double x, double y, Rgb& colour) {
    int facet = 0;
    V3 p;
    if (!Cast(x, y, 0.0, facet, p)) {
        return false;
    }
    // How close the hit lies to another facet: the edges are drawn as fine bright lines.
    double edge = 1e9;
    for (int f = 0; f < 12; ++f) {
        if (f != facet) {
            V3 n = FacetNormal(f);
            edge = std::min(edge, (1.0 - Dot(n, p)) / std::sqrt(Dot(n, n)));
        }
    }
    V3 n = Turn(Normalise(FacetNormal(facet)), Yaw, Pitch); // view space, z into the screen
    V3 key = Normalise({-0.55, 0.75, -0.6});                // upper left, in front
    V3 sun = Normalise({0.1, 0.2, 1.0});                    // behind the crystal
    V3 fill = Normalise({0.3, -1.0, -0.4});                 // the neon grid below
    double diffuse = Clamp01(Dot(n, key));
    double below = Clamp01(Dot(n, fill));
    double back = Clamp01(Dot(n, sun) + 0.3);
    Rgb tint = Hex(Tints[facet]);
    colour = tint * (0.18 + 0.95 * diffuse) + Hex(0xff4ad8) * (0.6 * below) +
             Hex(0xff4ab0) * (0.25 * back);
    V3 h = Normalise(Add(key, {0, 0, -1}));
    colour = colour + Hex(0xffffff) * Pow(Clamp01(Dot(n, h)), 12.0);
    colour = colour + Hex(0xc8f8ff) * (0.55 * SmoothStep(0.1, 0.0, edge));
    return true;
}

Rgb CrystalGlow(double x, double y) {
    double dx = (x - CrystalX) / 16.0, dy = (y - CrystalY) * RowAspect / 16.0;
    double r2 = dx * dx + dy * dy;
    Rgb glow = Hex(0x30a8ff) * (0.3 * Exp(-r2 * 1.4) + 0.12 * Exp(-r2 * 6.0));
    return glow;
}

Rgb CrystalGlint(double x, double y) {
    // A four-pointed glint on the upper tip.
    double tipY = CrystalY - TipHeight * HalfWidth * Cos(Pitch) / RowAspect - 0.3;
    double tx = x - (CrystalX - 0.4), ty = (y - tipY) * RowAspect;
    double glint = Exp(-ty * ty * 2.0) * Exp(-std::fabs(tx) * 0.3) +
                   Exp(-tx * tx * 2.0) * Exp(-std::fabs(ty) * 0.3);
    return Hex(0xe8fcff) * (0.9 * glint);
}

Rgb CrystalOnGround(double x, double y, Rgb c) {
    // Its mirror image in the glossy floor, faint and broken by the grid's ripples.
    Rgb mirrored;
    double floorY = CrystalY + 8.2;
    if (y > floorY && ShadeCrystal(x, 2 * floorY - y, mirrored)) {
        c = MixRgb(c, mirrored, 0.35 * Exp(-(y - floorY) / 9.0));
    }
    // The crystal floats: a soft shadow and a pool of its light on the grid below it.
    double dx = (x - CrystalX) / 8.0, dy = (y - (CrystalY + 9.5)) * RowAspect / 2.0;
    double r2 = dx * dx + dy * dy;
    c = c * (1.0 - 0.55 * Exp(-r2 * 1.8));
    return c + Hex(0x30c0ff) * (0.4 * Exp(-r2 * 0.45));
}
