// Arithmetic for the picture generators that gives the same bits on every machine: only
// IEEE-exact operations (+ - * / sqrt floor ldexp frexp) and our own series for the
// transcendental functions, since the C library's sin, exp or pow may differ in the last
// bit from one library version or CPU to the next.
#pragma once

#include <cstdint>

namespace gen {

constexpr double Pi = 3.14159265358979323846;

double Sin(double x);
double Cos(double x);
double Exp(double x);
double Log(double x);           // x > 0
double Pow(double x, double y); // x >= 0
double Atan2(double y, double x);
double Sqrt(double x); // 0 for negative x

double Clamp(double x, double lo, double hi);
double Clamp01(double x);
double Mix(double a, double b, double t);
double SmoothStep(double edge0, double edge1, double x);
double Fract(double x);

// Hash of integer lattice points and a seed, evenly spread over 0..2^32-1.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed);
// Hash mapped to [0, 1).
double HashUnit(int32_t x, int32_t y, uint32_t seed);
// Smooth value noise in [0, 1) and its fractal sum of OCTAVES octaves (also in [0, 1)).
double ValueNoise(double x, double y, uint32_t seed);
double Fbm(double x, double y, int octaves, uint32_t seed);

// Small deterministic random number source (xorshift-multiply), for scattering stars.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next();
    double Unit(); // [0, 1)
    double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }

  private:
    uint64_t state_;
};

} // namespace gen
