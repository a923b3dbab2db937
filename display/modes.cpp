// The mode switches. Each starts with a BIOS mode set and then reprograms only what differs
// from mode 13h, with one word write per register (index in the low byte, value in the high).
#include "display/modes.h"

#include <cstring>

#include "machine/vga.h"

static constexpr uint16_t SequencerIndex = 0x3C4;
static constexpr uint16_t MiscOutputWrite = 0x3C2;
static constexpr uint16_t CrtcIndex = 0x3D4;

static constexpr uint8_t SequencerReset = 0x00;
static constexpr uint8_t SequencerMemoryMode = 0x04;
static constexpr uint8_t CrtcMaximumScanLine = 0x09;

// Mode 13h with 4 scan lines per pixel row (Maximum Scan Line 03h): 100 rows in 400 lines.
static constexpr uint8_t ShortRowHeight = 0x03;
// Memory Mode: chain-4 off (bit 3), odd/even off (bit 2 set), extended memory (bit 1).
static constexpr uint8_t UnchainedMemoryMode = 0x06;
// One scan line per pixel row; bit 6 (line compare bit 9) stays as mode 13h has it.
static const CrtcPair SingleRowPair = {CrtcMaximumScanLine, 0x40};

static constexpr uint32_t ShortScreenBytes = 32000;
// The planar clear stops two bytes short of the top of each plane; those are never shown.
static constexpr uint32_t PlanarClearWords = 32767;

static void WriteRegister(uint16_t indexPort, uint8_t index, uint8_t value) {
    PortOutWord(indexPort, static_cast<uint16_t>(index | value << 8));
}

static void WriteCrtcPairs(const CrtcPair* pairs, int count) {
    for (int k = 0; k < count; ++k) {
        WriteRegister(CrtcIndex, pairs[k].Index, pairs[k].Value);
    }
}

void SetShortMode() {
    BiosSetMode(0x13);
    WriteRegister(CrtcIndex, CrtcMaximumScanLine, ShortRowHeight);
}

void SetStandardMode() {
    BiosSetMode(0x13);
}

void SetTextMode() {
    BiosSetMode(0x03);
}

void ClearShortScreen() {
    uint8_t* memory = LinearWindow(0, ShortScreenBytes - 1);
    std::memset(memory, 0, ShortScreenBytes);
}

void SetPlanarMode() {
    const PlanarModeRow& row = PlanarModeTable[PlanarModeNumber];
    BiosSetMode(0x13);
    if (row.MiscOutput != 0) {
        // The clock select may only change while the sequencer is held in reset.
        WriteRegister(SequencerIndex, SequencerReset, 0x01);
        PortOutByte(MiscOutputWrite, row.MiscOutput);
        WriteRegister(SequencerIndex, SequencerReset, 0x03);
    }
    WriteRegister(SequencerIndex, SequencerMemoryMode, UnchainedMemoryMode);
    // The map mask is still 0Fh from the mode set: each word clears 8 pixels.
    for (uint32_t k = 0; k < PlanarClearWords; ++k) {
        VideoPokeWord(static_cast<uint16_t>(2 * k), 0);
    }
    WriteCrtcPairs(CrtcUnchainPairs, row.UnchainPairs);
    switch (row.Vertical) {
    case VerticalList::None:
        break;
    case VerticalList::Single400:
        WriteCrtcPairs(&SingleRowPair, 1);
        break;
    case VerticalList::Crtc350First8:
        WriteCrtcPairs(Crtc350Pairs, 8);
        break;
    case VerticalList::Crtc350Last8:
        WriteCrtcPairs(Crtc350Pairs + 1, 8);
        break;
    case VerticalList::Crtc480First8:
        WriteCrtcPairs(Crtc480Pairs, 8);
        break;
    case VerticalList::Crtc480Last8:
        WriteCrtcPairs(Crtc480Pairs + 1, 8);
        break;
    }
}
