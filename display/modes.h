// The video modes of the show: 80x25 text, 320x200, the 320x100 variant of mode 13h, and
// the unchained four-plane 320x400 mode. Every switch begins with a BIOS mode set.
#pragma once

#include <cstdint>

// One CRTC write: register Index := Value.
struct CrtcPair {
    uint8_t Index;
    uint8_t Value;
};

// Which vertical list a planar mode writes after the unchain pairs.
enum class VerticalList : uint8_t {
    None,
    Single400,
    Crtc350First8,
    Crtc350Last8,
    Crtc480First8,
    Crtc480Last8
};

// One row of the planar-mode family.
struct PlanarModeRow {
    uint8_t MiscOutput;   // 0: not written
    uint8_t UnchainPairs; // 3 or 10 of CrtcUnchainPairs
    VerticalList Vertical;
};

extern const CrtcPair CrtcUnchainPairs[10];
extern const CrtcPair Crtc350Pairs[9];
extern const CrtcPair Crtc480Pairs[9];
extern const PlanarModeRow PlanarModeTable[12];
extern const int PlanarModeNumber; // 4: 320x400

void SetShortMode();     // 320x100: mode 13h with four scan lines a row; memory cleared
void SetStandardMode();  // 320x200: mode 13h
void SetPlanarMode();    // planar 320x400, all four planes cleared
void SetTextMode();      // 80x25 colour text, screen cleared
void ClearShortScreen(); // the 32000 shown bytes of the 320x100 mode := 0
