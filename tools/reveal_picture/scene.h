// The sunset scene of the reveal picture, as a colour at any point of the 320x200 grid.
#pragma once

#include "tools/common/picture.h"

// Centre of the crystal, in picture pixels: the middle of the first zoom frame.
constexpr double CrystalX = 159.5, CrystalY = 147.5;

// Colour at picture position (x, y), x in [0, 320), y in [0, 200).
gen::Rgb ShadeSunset(double x, double y);
