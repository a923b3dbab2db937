/*
 * Fixed tables sizing the sprites, glyphs and page lines.
 */
#include "scenes/scene_data.h"
#include "scenes/scenes.h"

const TitleSprite TitleSprites[TitleSpriteCount] = {{91, 34}, {154, 33}, {158, 33}, {53, 33}};

const GlyphFormat GlyphFont = {41, 12, 14};

// Must sum to PageGlyphs: 86 + 5 * 25 = 211.
const uint8_t LineLengths[10] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};
