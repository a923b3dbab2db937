// Reading a console font in the PC Screen Font formats (version 1 and 2) and placing its
// glyphs at the code page 437 positions of the text mode's character generator.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ConsoleFont {
    int Width = 0, Height = 0;
    std::vector<std::vector<uint8_t>> Glyphs;   // Height bytes each (one byte a row, width 8)
    std::vector<std::vector<uint32_t>> Unicode; // characters each glyph stands for; empty
                                                // when the font has no table
    bool HasTable = false;
};

// Called by the converter's main; parses the bytes of a font file (already inflated). Returns false
// with ERROR set when the bytes are not an 8-dot-wide font of the formats.
bool ParseConsoleFont(const std::vector<uint8_t>& bytes, ConsoleFont& font, std::string& error);

struct Cp437Alternate {
    uint8_t Code;
    uint32_t Character;
};
extern const Cp437Alternate Cp437Alternates[];
extern const int Cp437AlternateCount;

// Called by the converter's main; the 256 glyphs in code page order, 16 rows each. Codes without a
// glyph in the font go to MISSING; codes 00h and FFh (blank on the VGA) stay blank when the font
// has none for them.
std::vector<std::vector<uint8_t>> PlaceCp437(const ConsoleFont& font, std::vector<int>& missing);
