// A small, recognisable resource block for tests: every resource in its format and with the
// stored data's properties, but with plain patterns a test can predict byte by byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FixtureBlock {
    std::vector<uint8_t> Bytes; // 133854 bytes, the six resources back to back

    // Pixel of the planar picture (179x203), never 2, 3 or 4.
    static uint8_t PlanarPixel(int x, int y);
    // Pixel of the reveal picture (320x200).
    static uint8_t RevealPixel(int x, int y);
    // Glyph number of the page text at POSITION (0..1265), 1..42.
    static uint8_t PageGlyph(int position);
    // Pixel (x, y) of stored glyph G (1..41): 0, 2, 3 or 4.
    static uint8_t GlyphPixel(int g, int x, int y);
};

// Builds the fixture block.
FixtureBlock MakeFixtureBlock();
// Writes a program file into DIR under the name tovrainv.exe: IMAGE_SIZE bytes standing for
// the program image, then BLOCK (cut to KEEP bytes when KEEP is not negative).
void WriteOwnFile(const std::string& dir, uint32_t imageSize, const std::vector<uint8_t>& block,
                  long keep = -1);
// A fresh, empty temporary directory.
std::string MakeTempDir(const std::string& tag);
// The size of the built program image (build/tovrainv.exe without its block), 0 when it is
// not built.
uint32_t BuiltImageSize();
// A fresh directory with an own file of the built image's size holding the fixture block,
// and (WITH_MODULE) the built tovra.mod.
std::string FixtureShowDir(const std::string& tag, bool withModule);
