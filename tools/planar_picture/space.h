// The space scene of the planar picture, as a colour at any point of its 179x203 grid.
#pragma once

#include "tools/common/picture.h"

constexpr int PlanarWidth = 179, PlanarHeight = 203;
// A planar-mode row is shown 0.6 as tall as a column is wide (400 lines, 320 columns, 4:3).
constexpr double RowAspect = 0.6;

// Colour at picture position (x, y), x in [0, 179), y in [0, 203).
gen::Rgb ShadeSpace(double x, double y);
