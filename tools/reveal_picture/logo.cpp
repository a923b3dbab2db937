#include <cmath>

#include "tools/common/gen_math.h"
#include "tools/common/lettering.h"
#include "tools/reveal_picture/scene.h"

using namespace gen;

namespace {

constexpr double CapRows = 13.0; // cap height in rows
constexpr double LogoTop = 9.0;  // row of the cap line
const TextLine Logo = {"TOVRA PARTY 97", 0.11};

// Logo coordinates (cap units) of picture position (x, y).
void ToLogo(double x, double y, double& u, double& v) {
    double cap = CapRows * RowAspect; // cap height in display units
    u = (x - 160) / cap + Logo.Width() / 2;
    v = (y - LogoTop) / CapRows;
}

} // namespace

bool ShadeLogo(double x, double y, Rgb& colour) {
    double u, v;
    ToLogo(x, y, u, v);
    if (v < -0.6 || v > 1.6 || u < -0.6 || u > Logo.Width() + 0.6) {
        return false;
    }
    double d = Logo.Distance(u, v);
    if (d < 0) {
        // Chrome: a cool sky in the upper half, a warm mirror of the sunset below.
        Rgb c = v < 0.5 ? MixRgb(Hex(0x5aa8ff), Hex(0xf4fcff), SmoothStep(0.0, 0.5, v))
                        : MixRgb(Hex(0x8a1a8a), Hex(0xffb860), SmoothStep(0.5, 1.0, v));
        if (v >= 0.5 && v < 0.56) {
            c = Hex(0x3a0a5a); // the horizon line of the chrome
        }
        // A lit bevel along the upper edges.
        double e = 0.01;
        double gy = Logo.Distance(u, v + e) - Logo.Distance(u, v - e);
        if (d > -0.07) {
            c = gy < 0 ? MixRgb(c, Hex(0xffffff), 0.6) : c * 0.65;
        }
        colour = c;
        return true;
    }
    if (d < 0.09) {
        colour = Hex(0x14031e); // dark outline
        return true;
    }
    return false;
}

Rgb LogoGlow(double x, double y) {
    double u, v;
    ToLogo(x, y, u, v);
    if (v < -1.2 || v > 2.2 || u < -1.2 || u > Logo.Width() + 1.2) {
        return {};
    }
    double d = Logo.Distance(u, v);
    return Hex(0xff2ab0) * (0.55 * Exp(-std::max(d - 0.09, 0.0) / 0.16));
}
