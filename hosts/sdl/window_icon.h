// The window's icon, drawn at build time from the title's "97" (tools/icon): a square of
// WindowIconSize pixels, 4 bytes each (R, G, B, alpha), rows top first.
#pragma once

#include <cstdint>

extern const int WindowIconSize;
extern const uint8_t WindowIconRgba[];
