#include <cmath>

#include "tools/common/gen_math.h"
#include "tools/reveal_picture/scene.h"

using namespace gen;

namespace {

struct P2 {
    double x, y;
};

// Distance from p to the segment ab, and where along it (0..1) the nearest point lies.
double Segment(P2 p, P2 a, P2 b, double& t) {
    double ex = b.x - a.x, ey = b.y - a.y, wx = p.x - a.x, wy = p.y - a.y;
    t = Clamp01((wx * ex + wy * ey) / (ex * ex + ey * ey));
    double dx = wx - ex * t, dy = wy - ey * t;
    return std::sqrt(dx * dx + dy * dy);
}

struct Palm {
    P2 base, crown; // display units
    double bend;    // sideways bow of the trunk
    double trunkBase, trunkTop;
    int leaves;
    double spin; // turns the crown
    uint32_t seed;
    double minX, maxX, minY, maxY; // bounds, units
};

// Two palms framing the view, leaning in towards the sun.
const Palm Palms[] = {
    {{8, 250}, {48, 116}, 18, 7.0, 3.6, 13, 0.15, 11, -40, 115, 55, 250},
    {{316, 250}, {278, 100}, -16, 7.4, 3.8, 13, 1.9, 23, 205, 360, 40, 250},
};

P2 TrunkPoint(const Palm& palm, double t) {
    // A quadratic curve from base to crown bowed sideways.
    P2 mid = {(palm.base.x + palm.crown.x) / 2 + palm.bend, (palm.base.y + palm.crown.y) / 2};
    double s = 1 - t;
    return {s * s * palm.base.x + 2 * s * t * mid.x + t * t * palm.crown.x,
            s * s * palm.base.y + 2 * s * t * mid.y + t * t * palm.crown.y};
}

// Signed distance to one palm (negative inside), units.
double PalmDistance(const Palm& palm, P2 p) {
    double d = 1e9;
    const int trunkSteps = 14;
    for (int i = 0; i < trunkSteps; ++i) {
        double t0 = static_cast<double>(i) / trunkSteps,
               t1 = static_cast<double>(i + 1) / trunkSteps;
        double t;
        double s = Segment(p, TrunkPoint(palm, t0), TrunkPoint(palm, t1), t);
        double tt = t0 + (t1 - t0) * t;
        double width = Mix(palm.trunkBase, palm.trunkTop, tt);
        // The scars of old leaves make the trunk's edge ripple.
        width *= 0.92 + 0.08 * std::fabs(Sin(tt * 46.0));
        d = std::min(d, s - width / 2);
    }
    for (int k = 0; k < palm.leaves; ++k) {
        // Fronds spread around the crown and arch over, the long ones hanging low.
        double a = palm.spin + k * (2 * Pi / palm.leaves) + 0.3 * (HashUnit(k, 1, palm.seed) - 0.5);
        double dirX = Cos(a), dirY = Sin(a) * 0.45 - 0.5;
        double length = 28 + 16 * HashUnit(k, 2, palm.seed);
        double droop = 0.8 + 0.5 * HashUnit(k, 3, palm.seed);
        const int steps = 9;
        P2 prev = palm.crown;
        for (int i = 1; i <= steps; ++i) {
            double t = static_cast<double>(i) / steps;
            P2 q = {palm.crown.x + length * t * dirX,
                    palm.crown.y + length * (t * dirY + droop * t * t)};
            // Quick reject: leaflets reach at most 7 units from the rib.
            double reach = std::fabs(p.x - q.x) + std::fabs(p.y - q.y);
            if (reach < 30) {
                double s;
                double rib = Segment(p, prev, q, s);
                d = std::min(d, rib - 0.7 * (1.2 - t));
                // Leaflets hang from the rib on both sides, swept back and down.
                double tx = q.x - prev.x, ty = q.y - prev.y, tn = std::sqrt(tx * tx + ty * ty);
                tx /= tn;
                ty /= tn;
                double leaf = 7.0 * Sin(Pi * (0.15 + 0.85 * t)) + 1.0;
                for (int side = -1; side <= 1; side += 2) {
                    for (int j = 0; j < 3; ++j) {
                        double at = (j + 0.5) / 3;
                        P2 root = {Mix(prev.x, q.x, at), Mix(prev.y, q.y, at)};
                        // Perpendicular to the rib, bent towards the ground and the tip.
                        double lx = -ty * side * 0.75 + tx * 0.35,
                               ly = tx * side * 0.75 + ty * 0.35 + 0.55;
                        double ln = std::sqrt(lx * lx + ly * ly);
                        P2 tip = {root.x + leaf * lx / ln, root.y + leaf * ly / ln};
                        double u;
                        double dist = Segment(p, root, tip, u);
                        d = std::min(d, dist - 0.75 * (1.0 - 0.7 * u));
                    }
                }
            }
            prev = q;
        }
    }
    return d;
}

} // namespace

bool ShadePalms(double x, double y, Rgb& colour) {
    P2 p = {x, y * RowAspect};
    for (const Palm& palm : Palms) {
        if (p.x < palm.minX || p.x > palm.maxX || p.y < palm.minY || p.y > palm.maxY) {
            continue;
        }
        double d = PalmDistance(palm, p);
        if (d >= 0) {
            continue;
        }
        // Rim light where the edge faces the sun.
        const double e = 0.35;
        double gx = PalmDistance(palm, {p.x + e, p.y}) - PalmDistance(palm, {p.x - e, p.y});
        double gy = PalmDistance(palm, {p.x, p.y + e}) - PalmDistance(palm, {p.x, p.y - e});
        double gn = std::sqrt(gx * gx + gy * gy);
        double sx = SunX - p.x, sy = SunY * RowAspect - p.y, sn = std::sqrt(sx * sx + sy * sy);
        double facing = gn > 0 ? Clamp01((gx * sx + gy * sy) / (gn * sn)) : 0.0;
        double rim = SmoothStep(-1.1, -0.1, d) * facing;
        Rgb body = MixRgb(Hex(0x12041e), Hex(0x05010c), SmoothStep(120, 240, p.y));
        colour = body + Hex(0xff4a9a) * (0.45 * rim * rim);
        return true;
    }
    return false;
}
