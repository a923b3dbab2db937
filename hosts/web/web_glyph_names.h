// The characters of the text pages' glyphs, known by their pixels: a made invitation stores
// the glyphs its pages use, so glyph number N is not the same character in every block.
#pragma once

#include <cstddef>
#include <cstdint>

struct GlyphName {
    uint64_t Hash; // GlyphHash of the glyph's 168 pixels
    char Character;
};

// Every glyph of the font the pages are written in (data/font.txt), made at build time into
// generated/glyph_names.cpp.
extern const GlyphName FontGlyphNames[];
extern const size_t FontGlyphNameCount;

// Called by the glyph table's maker and PageTextLines: FNV-1a of a glyph's SIZE pixel bytes.
constexpr uint64_t GlyphHash(const uint8_t* pixels, size_t size) {
    uint64_t h = 0xcbf29ce484222325u;
    for (size_t i = 0; i < size; ++i) {
        h = (h ^ pixels[i]) * 0x100000001b3u;
    }
    return h;
}
