// The palette buffers and the fades. All colour on screen comes from the DAC; every fade,
// flash and cut to black is a change of the table, never a redraw.
#pragma once

#include <cstdint>

// 256 entries of red, green, blue, 0..63 each; entry i at bytes 3i..3i+2.
using Palette = uint8_t[768];

extern Palette CurrentPalette;  // the working palette of fades
extern Palette TargetPalette;   // the palette of the picture being shown
extern uint8_t RawPalette[768]; // read buffer of a stored palette: blue, green, red per entry

// DAC entries START..START+255 := PALETTE entries 0..255 (entries past 255 are not sent).
void UploadPalette(uint8_t start, const Palette& palette);
// Reads the next stored palette from ResourceFile into TargetPalette and blacks out.
void LoadPalette();
// 64-step subtractive fade from black to TargetPalette, 4 ms a step.
void FadeInFromBlack();
// TargetPalette lowered by one (not below 0) and uploaded.
void DarkenStep();
// CurrentPalette := black, uploaded.
void BlackOut();
