// The space scene of the planar picture, as a colour at any point of its 179x203 grid.
#pragma once

#include "tools/common/picture.h"
#include "tools/common/text_area.h"

constexpr int PlanarWidth = 179, PlanarHeight = 203;
constexpr double RowAspect = PlanarRowAspect;

// Colour at picture position (x, y), x in [0, 179), y in [0, 203).
gen::Rgb ShadeSpace(double x, double y);
