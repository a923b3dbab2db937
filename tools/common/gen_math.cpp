/*
 * Evaluates elementary functions by folding the argument into a small interval, summing a series
 * of fixed length there and undoing the fold. Cos goes through Sin, and Pow through Log and Exp,
 * so their limits carry over. A second chain makes noise: Hash scrambles lattice coordinates,
 * HashUnit scales the result, ValueNoise blends four corners and Fbm sums octaves of it. Random
 * stands apart, as its state advances with each draw.
 */
#include "tools/common/gen_math.h"

#include <cmath>

namespace gen {

namespace {

// sin on [-pi/4, pi/4] and cos on the same interval, Taylor series to well below 1e-15.
double SinKernel(double x) {
    double x2 = x * x;
    double term = x, sum = x;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / ((2.0 * n) * (2.0 * n + 1.0));
        sum += term;
    }
    return sum;
}

double CosKernel(double x) {
    double x2 = x * x;
    double term = 1.0, sum = 1.0;
    for (int n = 1; n <= 9; ++n) {
        term *= -x2 / ((2.0 * n - 1.0) * (2.0 * n));
        sum += term;
    }
    return sum;
}

} // namespace

double Sin(double x) {
    // Reduce to a quarter turn: x = q * pi/2 + r, |r| <= pi/4.
    double q = std::floor(x / (Pi / 2) + 0.5);
    double r = x - q * (Pi / 2);
    // Floor keeps the quadrant in 0..3 for negative q too: q = -1 gives -1 + 4 = 3. For x = 3, q
    // is 2 and r about -0.1416, so the result is -SinKernel(r), about 0.1411.
    int quadrant = static_cast<int>(q - 4.0 * std::floor(q / 4.0));
    switch (quadrant) {
    case 0:
        return SinKernel(r);
    case 1:
        return CosKernel(r);
    case 2:
        return -SinKernel(r);
    default:
        return -CosKernel(r);
    }
}

double Cos(double x) {
    return Sin(x + Pi / 2);
}

double Exp(double x) {
    if (x < -700.0) {
        return 0.0;
    }
    if (x > 700.0) {
        // Caps the result near 1e304, so that it stays finite.
        x = 700.0;
    }
    constexpr double Ln2 = 0.69314718055994530942;
    double n = std::floor(x / Ln2 + 0.5);
    double r = x - n * Ln2;
    double term = 1.0, sum = 1.0;
    for (int k = 1; k <= 14; ++k) {
        term *= r / k;
        sum += term;
    }
    return std::ldexp(sum, static_cast<int>(n));
}

double Log(double x) {
    if (x <= 0.0) {
        return -745.0;
    }
    int e = 0;
    double m = std::frexp(x, &e); // x = m * 2^e, m in [0.5, 1)
    // Moves m into about [0.707, 1.414), around 1, where s is small. For x = 8, m = 0.5 and e = 4
    // become 1 and 3, leaving 3 ln 2.
    if (m < 0.70710678118654752) {
        m *= 2.0;
        e -= 1;
    }
    // log m = 2 atanh s with s = (m - 1) / (m + 1), |s| < 0.1716.
    double s = (m - 1.0) / (m + 1.0);
    double s2 = s * s;
    double term = s, sum = 0.0;
    for (int k = 1; k <= 27; k += 2) {
        sum += term / k;
        term *= s2;
    }
    return 2.0 * sum + e * 0.69314718055994530942;
}

// A base of zero or below gives 0 whatever y is, even for y = 0.
double Pow(double x, double y) {
    if (x <= 0.0) {
        return 0.0;
    }
    return Exp(y * Log(x));
}

double Atan2(double y, double x) {
    if (x == 0.0 && y == 0.0) {
        return 0.0;
    }
    double ax = std::fabs(x), ay = std::fabs(y);
    bool swap = ay > ax;
    double t = swap ? ax / ay : ay / ax; // 0..1
    // atan t with two argument halvings: atan t = 2 atan(t / (1 + sqrt(1 + t^2))).
    double u = t / (1.0 + std::sqrt(1.0 + t * t));
    u = u / (1.0 + std::sqrt(1.0 + u * u)); // |u| <= tan(pi/16)
    double u2 = u * u, term = u, sum = 0.0;
    for (int k = 1; k <= 25; k += 2) {
        sum += ((k / 2) % 2 ? -term : term) / k;
        term *= u2;
    }
    double a = 4.0 * sum;
    // The folds are undone in this order: the swap, the left half-plane, then the sign of y. For y
    // = 1, x = -1, a goes from Pi/4 to 3 Pi/4.
    if (swap) {
        a = Pi / 2 - a;
    }
    if (x < 0.0) {
        a = Pi - a;
    }
    return y < 0.0 ? -a : a;
}

double Sqrt(double x) {
    return x > 0.0 ? std::sqrt(x) : 0.0;
}

double Clamp(double x, double lo, double hi) {
    return x < lo ? lo : (x > hi ? hi : x);
}
double Clamp01(double x) {
    return Clamp(x, 0.0, 1.0);
}
double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// The edges must differ, as their distance is the divisor; edge0 above edge1 gives a falling ramp.
double SmoothStep(double edge0, double edge1, double x) {
    double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

double Fract(double x) {
    return x - std::floor(x);
}

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = seed * 0x27D4EB2Du ^ static_cast<uint32_t>(x) * 0x85EBCA6Bu ^
                 static_cast<uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

double HashUnit(int32_t x, int32_t y, uint32_t seed) {
    return Hash(x, y, seed) * (1.0 / 4294967296.0);
}

double ValueNoise(double x, double y, uint32_t seed) {
    double fx = std::floor(x), fy = std::floor(y);
    int32_t ix = static_cast<int32_t>(fx), iy = static_cast<int32_t>(fy);
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3.0 - 2.0 * tx);
    ty = ty * ty * (3.0 - 2.0 * ty);
    double a = HashUnit(ix, iy, seed), b = HashUnit(ix + 1, iy, seed);
    double c = HashUnit(ix, iy + 1, seed), d = HashUnit(ix + 1, iy + 1, seed);
    return Mix(Mix(a, b, tx), Mix(c, d, tx), ty);
}

double Fbm(double x, double y, int octaves, uint32_t seed) {
    double sum = 0.0, amplitude = 0.5, norm = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += amplitude * ValueNoise(x, y, seed + 101u * o);
        norm += amplitude;
        // Rotate each octave a little so the lattice does not show.
        double nx = 1.6 * x + 1.2 * y + 17.3, ny = -1.2 * x + 1.6 * y + 5.1;
        // The vector (1.6, 1.2) has length 2, so each octave also doubles the frequency. Both new
        // coordinates need the old x and y, hence nx and ny.
        x = nx;
        y = ny;
        amplitude *= 0.5;
    }
    // Dividing by the summed weights, 0.875 for three octaves, keeps the range of a single octave.
    // OCTAVES must be at least 1, or this is 0/0.
    return sum / norm;
}

// A state of zero would stay zero through these shifts; the constructor's + 1 makes seed 0 start
// from 1.
uint32_t Random::Next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

double Random::Unit() {
    return Next() * (1.0 / 4294967296.0);
}

} // namespace gen
