// The register tables of the unchained 256-colour mode family. Only row 4 (320x400) is set
// by this program; the other rows and the horizontal timing pairs are kept as the table the
// mode switch was written against.
#include "display/modes.h"

// CRTC (3D4h/3D5h): 11h Vertical Retrace End (bit 7 write-protects 00h-07h), 14h Underline
// Location (bit 6 doubleword), 17h Mode Control (bit 6 byte mode), 00h-05h horizontal timing
// for 360 pixels at the 28 MHz dot clock, 13h Offset.
const CrtcPair CrtcUnchainPairs[10] = {
    {0x11, 0x0E}, {0x14, 0x00}, {0x17, 0xE3}, {0x00, 0x6B}, {0x01, 0x59},
    {0x02, 0x5A}, {0x03, 0x8E}, {0x04, 0x5E}, {0x05, 0x8A}, {0x13, 0x2D},
};

// CRTC vertical timing: 09h Maximum Scan Line, 07h Overflow, 06h Vertical Total, 10h/11h
// Vertical Retrace Start/End, 15h/16h Vertical Blanking Start/End, 12h Vertical Display End
// (written twice, so that either run of eight pairs ends on it).
const CrtcPair Crtc350Pairs[9] = {
    {0x09, 0x40}, {0x07, 0x1F}, {0x06, 0xBF}, {0x10, 0x83}, {0x11, 0x85},
    {0x15, 0x63}, {0x16, 0xBA}, {0x12, 0x5D}, {0x12, 0x5D},
};
const CrtcPair Crtc480Pairs[9] = {
    {0x09, 0x40}, {0x07, 0x3E}, {0x06, 0x0B}, {0x10, 0xEA}, {0x11, 0x8C},
    {0x15, 0xE7}, {0x16, 0x04}, {0x12, 0xDF}, {0x12, 0xDF},
};

// Miscellaneous Output bits 2-3 pick the dot clock (25/28 MHz), bits 6-7 the sync polarities
// that tell the monitor 350, 400 or 480 lines; 0 keeps mode 13h's 63h.
const PlanarModeRow PlanarModeTable[12] = {
    {0xA3, 3, VerticalList::Crtc350Last8},   // 320 x 175
    {0x00, 3, VerticalList::None},           // 320 x 200
    {0xE3, 3, VerticalList::Crtc480Last8},   // 320 x 240
    {0xA3, 3, VerticalList::Crtc350First8},  // 320 x 350
    {0x00, 3, VerticalList::Single400},      // 320 x 400
    {0xE3, 3, VerticalList::Crtc480First8},  // 320 x 480
    {0xA7, 10, VerticalList::Crtc350Last8},  // 360 x 175
    {0x67, 10, VerticalList::None},          // 360 x 200
    {0xE7, 10, VerticalList::Crtc480Last8},  // 360 x 240
    {0xA7, 10, VerticalList::Crtc350First8}, // 360 x 350
    {0x67, 10, VerticalList::Single400},     // 360 x 400
    {0xE7, 10, VerticalList::Crtc480First8}, // 360 x 480
};

const int PlanarModeNumber = 4;
