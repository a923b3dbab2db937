// Where the text pages draw over the planar picture, and how the picture gives way to them.
#pragma once

#include <vector>

// A planar-mode row is shown 0.6 as tall as a column is wide (400 lines, 320 columns, 4:3).
constexpr double PlanarRowAspect = 0.6;

// Pixels [x0, x1) x [y0, y1).
struct PixelRect {
    int x0, y0, x1, y1;
};

// The screen pixels of the text cell in LINE (from 1), COLUMN (from 1), where the text
// pages draw its glyph.
PixelRect TextCell(int line, int column);

// Every text cell that lies over the picture, clipped to it, in picture coordinates. The
// pages draw every cell of every line whole, blanks included, and all pages use the same
// cells, so these are the picture's pixels that any page draws over.
std::vector<PixelRect> CellsOverPicture();

// How much of the picture shows at picture position (x, y), 0..1: nothing on the cells
// and in a narrow margin around them, rising softly to all of it a little further away,
// by the distance as it is seen on the monitor.
double TextClearance(const std::vector<PixelRect>& cells, double x, double y);

// The clearance of every pixel of the 179x203 picture, row by row, each the mean of 4x4
// samples of TextClearance. Called by the planar-picture makers.
std::vector<double> ClearanceMap(const std::vector<PixelRect>& cells);

// How much of its error the dither lets a pixel of CLEARANCE pass on: none from the black
// margin and less where the picture fades out, so that no error reaches a cell. Called by the
// planar-picture makers.
double DiffusionStrength(double clearance);
