// Palette fitting (median cut refined by k-means) and error-diffusion mapping of
// true-colour pictures to 256 six-bit palette entries.
#pragma once

#include <array>
#include <vector>

#include "tools/common/picture.h"

namespace gen {

// What each palette entry is to the fitting and the mapping.
enum class Slot : uint8_t {
    Free,     // fitted to the picture
    Fixed,    // keeps the colour it has; pixels may map to it
    Reserved, // keeps the colour it has; no pixel maps to it (e.g. another scene's ink)
};
using SlotRoles = std::array<Slot, 256>;

struct Sample {
    Rgb colour;
    double weight = 1.0;
};

// Fits the Free entries of PALETTE to SAMPLES so that the weighted error of the nearest
// usable entry is small. No component ends above MAX_VALUE. Same input, same palette.
void FitPalette(const std::vector<Sample>& samples, const SlotRoles& roles, int maxValue,
                Palette6& palette);

// Maps IMAGE to the usable entries of PALETTE with serpentine Floyd-Steinberg diffusion.
// STRENGTH (per pixel, 0..1; empty: 1 everywhere) scales the error a pixel passes on, so
// areas that are seen magnified can be kept free of dither noise.
Indexed Dither(const Image& image, const Palette6& palette, const SlotRoles& roles,
               const std::vector<double>& strength = {});

// Gives every usable entry that no pixel of BITMAP uses one pixel: the pixel of IMAGE
// nearest to the entry's colour among those whose entry has other pixels left.
void UseEveryEntry(const Image& image, const Palette6& palette, const SlotRoles& roles,
                   Indexed& bitmap);

// The usable entry nearest to C (components 0..63), by the same measure as the fitting.
int NearestEntry(const Palette6& palette, const SlotRoles& roles, double r, double g, double b);

// Samples of every pixel of IMAGE with weight WEIGHT (or the per-pixel weights).
void AddSamples(const Image& image, std::vector<Sample>& samples,
                const std::vector<double>& weights = {});

} // namespace gen
