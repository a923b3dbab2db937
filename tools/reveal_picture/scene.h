// The sunset scene of the reveal picture, as a colour at any point of the 320x200 grid.
// Parts of the scene work in display units: a 320x200 pixel is shown 1.2 times as tall
// as wide on the 4:3 monitor, so (x, y) in pixels is (x, 1.2 y) in units.
#pragma once

#include "tools/common/picture.h"

constexpr double RowAspect = 1.2;
// Centre of the crystal, in picture pixels: the middle of the first zoom frame.
constexpr double CrystalX = 159.5, CrystalY = 147.0;
constexpr double SunX = 160.0, SunY = 80.0, SunR = 54.0; // pixels, rows, units
constexpr double HorizonY = 121.0;                       // row of the horizon

// Colour at picture position (x, y), x in [0, 320), y in [0, 200).
gen::Rgb ShadeSunset(double x, double y);

// The crystal at (x, y) in pixels: false where it is not.
bool ShadeCrystal(double x, double y, gen::Rgb& colour);
// The thin dark rim around the crystal that sets it off from its own glow.
bool CrystalOutline(double x, double y);
// Light the crystal adds around itself and on the grid below it.
gen::Rgb CrystalGlow(double x, double y);
gen::Rgb CrystalGlint(double x, double y); // a four-pointed star on its upper tip
gen::Rgb CrystalOnGround(double x, double y, gen::Rgb ground);

// The party's name across the sky, and its neon glow.
bool ShadeLogo(double x, double y, gen::Rgb& colour);
gen::Rgb LogoGlow(double x, double y);

// Palm silhouettes with a rim of sunset light: false where there is none.
bool ShadePalms(double x, double y, gen::Rgb& colour);
