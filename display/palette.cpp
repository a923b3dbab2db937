// The palette buffers and the fades. Every upload sends the whole table of 256 entries.
#include "display/palette.h"

#include <cstring>

#include "machine/runtime.h"
#include "machine/vga.h"
#include "store/store.h"

Palette CurrentPalette;
Palette TargetPalette;
uint8_t RawPalette[768];

static constexpr int PaletteBytes = 768;
static constexpr uint16_t PaletteEntries = 256;
static constexpr uint8_t MaxIntensity = 63; // the DAC takes 6 bits a component
static constexpr int FadeSteps = 64;
static constexpr uint16_t FadeStepDelay = 4; // ms

void UploadPalette(uint8_t start, const Palette& palette) {
    BiosSetDacBlock(start, PaletteEntries, palette);
}

void LoadPalette() {
    uint32_t got;
    IoCheck(FileRead(ResourceFile, RawPalette, PaletteBytes, &got));
    // Stored entries are blue, green, red. A short read leaves the previous palette's bytes
    // in RawPalette, and they are converted as they stand.
    for (int i = 0; i < PaletteEntries; ++i) {
        for (int c = 0; c < 3; ++c) {
            uint8_t v = RawPalette[3 * i + 2 - c];
            TargetPalette[3 * i + c] = v > MaxIntensity ? MaxIntensity : v;
        }
    }
    std::memset(CurrentPalette, 0, PaletteBytes);
    UploadPalette(0, CurrentPalette);
}

void FadeInFromBlack() {
    // Subtractive: every component rises one step at a time once k drops below it, so all
    // of them arrive at the target together at k = 0.
    for (int k = FadeSteps - 1; k >= 0; --k) {
        for (int b = 0; b < PaletteBytes; ++b) {
            int v = static_cast<int>(TargetPalette[b]) - k;
            CurrentPalette[b] = static_cast<uint8_t>(v < 0 ? 0 : v);
        }
        UploadPalette(0, CurrentPalette);
        Delay(FadeStepDelay);
    }
}

void DarkenStep() {
    for (int b = 0; b < PaletteBytes; ++b) {
        if (TargetPalette[b] > 0) {
            --TargetPalette[b];
        }
    }
    UploadPalette(0, TargetPalette);
}

void BlackOut() {
    std::memset(CurrentPalette, 0, PaletteBytes);
    UploadPalette(0, CurrentPalette);
}
