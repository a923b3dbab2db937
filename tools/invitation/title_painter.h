// The title: four words in the party's lettering (bevelled chrome with a neon rim, extruded
// towards the lower right), one in each of the four sprites of the zoom, and the palette they
// share. The sprites are seen magnified up to thirtyfold, so the letters are mapped to the
// palette without dither: smooth ramps, hard edges.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "scenes/scene_data.h"
#include "tools/common/picture.h"
#include "tools/invitation/fault.h"

namespace invitation {

// A word too wide for its sprite is first set smaller, down to this share of the cap height
// the sprite's height allows: a little smaller still reads as the same size beside the other
// words of the zoom (ours are set at 94% to 99%).
constexpr double SmallestCap = 0.9;
// Past that it is narrowed to fit its sprite's width, down to this share of its letters' own
// width; a word that needs more is refused. Below about 60% a stem of the narrowest sprites
// (33 pixels tall) is down to two pixels beside its bevel and rim, and bowls close up (a 3
// reads as an 8, an O as an I) once the zoom has drawn them thirtyfold; the letters keep
// their shapes and spacing above it.
constexpr double NarrowestLetters = 0.6;

struct Title {
    gen::Palette6 palette;
    std::array<gen::Indexed, TitleSpriteCount> sprites;
    std::vector<uint8_t> resource; // the stored palette, then the four sprites; empty on faults
};

// Called by the block builder and the title's generator. Paints WORDS (lowercase shown as
// capitals) into the four sprites; a word with a character the lettering lacks, or too long
// for its sprite, is a fault (field "title N").
Title PaintTitle(const std::array<std::string, TitleSpriteCount>& words, Faults& faults);

// Called by the title's generator for its previews: the pixel aspect (height over width) a
// sprite pixel shows at the largest zoom step, and that step's size on the 320x100 screen.
double TitlePixelAspect(int sprite);
int TitleLastWidth(int sprite);
int TitleLastHeight(int sprite);

} // namespace invitation
