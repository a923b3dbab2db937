// Sizes of what the scenes read from the store.
#pragma once

#include <cstdint>

struct TitleSprite {
    int16_t Width, Height;
    uint32_t Bytes() const { return static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height); }
};

constexpr int TitleSpriteCount = 4;
// The sizes, said once here for the tools that make a block too; the scenes read the table.
constexpr TitleSprite TitleSpriteSizes[TitleSpriteCount] = {
    {91, 34}, {154, 33}, {158, 33}, {53, 33}};
extern const TitleSprite TitleSprites[TitleSpriteCount];

constexpr int ZoomPathCount = 5;
constexpr int ZoomPathSteps = 198;
constexpr int RevealPath = 5; // the path of the picture reveal

constexpr int16_t RevealWidth = 320, RevealHeight = 200;
constexpr int16_t PlanarPictureWidth = 179, PlanarPictureHeight = 203;
constexpr int16_t PlanarPictureX = 141, PlanarPictureY = 0;

// The font: 41 stored glyphs of 12x14, one byte a pixel.
struct GlyphFormat {
    int16_t Count, Width, Height;
    uint32_t Bytes() const { return static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height); }
};
constexpr GlyphFormat GlyphFontFormat = {41, 12, 14};
extern const GlyphFormat GlyphFont;

constexpr int PageCount = 6;
constexpr int PageLines = 10;
constexpr int PageGlyphs = 211;
constexpr int PageTextSize = PageCount * PageGlyphs; // 1266
constexpr uint8_t BlankGlyphNumber = 42;
// How many glyph cells each line of a page has: the first lines are short, the planar
// picture stands to their right.
constexpr uint8_t PageLineLengths[PageLines] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};
