// The 8x16 character generator of the text mode: 256 glyphs in code page 437 order, 16 rows
// each, the leftmost dot in bit 7. Made at build time from a console font of the host
// system by the build's converter (tools/text_font/).
#pragma once

#include <cstdint>

extern const uint8_t TextFont[256][16];
