// Sizes of what the scenes read from the store.
#pragma once

#include <cstdint>

struct TitleSprite {
    int16_t Width, Height;
    uint32_t Bytes() const { return static_cast<uint32_t>(Width) * static_cast<uint32_t>(Height); }
};

constexpr int TitleSpriteCount = 4;
extern const TitleSprite TitleSprites[TitleSpriteCount]; // 91x34, 154x33, 158x33, 53x33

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
extern const GlyphFormat GlyphFont;

constexpr int PageCount = 6;
constexpr int PageLines = 10;
constexpr int PageGlyphs = 211;
constexpr int PageTextSize = PageCount * PageGlyphs; // 1266
constexpr uint8_t BlankGlyphNumber = 42;
