#include "scenes/scene_data.h"
#include "scenes/scenes.h"

const TitleSprite TitleSprites[TitleSpriteCount] = {TitleSpriteSizes[0], TitleSpriteSizes[1],
                                                    TitleSpriteSizes[2], TitleSpriteSizes[3]};

const GlyphFormat GlyphFont = GlyphFontFormat;

const uint8_t LineLengths[PageLines] = {PageLineLengths[0], PageLineLengths[1], PageLineLengths[2],
                                        PageLineLengths[3], PageLineLengths[4], PageLineLengths[5],
                                        PageLineLengths[6], PageLineLengths[7], PageLineLengths[8],
                                        PageLineLengths[9]};
