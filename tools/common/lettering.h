// The party's display lettering: a bold geometric face described by signed distance, so
// a generator can draw it at any size with bevels, outlines and extrusions.
// Units: the cap height is 1, y grows downwards from the cap line (0) to the base line (1).
#pragma once

#include <string>

namespace gen {

// Signed distance from (x, y) to the outline of glyph C placed with its left edge at x = 0:
// negative inside. The face has A to Z and 0 to 9; other characters (and ' ') are empty and
// give a large value.
double GlyphDistance(char c, double x, double y);
// Advance width of glyph C, without spacing.
double GlyphWidth(char c);

// A line of glyphs with TRACKING between them, its left edge at x = 0.
struct TextLine {
    std::string text;
    double tracking = 0.12;
    double Width() const;
    double Distance(double x, double y) const;
};

} // namespace gen
