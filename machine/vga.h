// The VGA adapter and its video BIOS, as the system drives them: port writes to the
// sequencer, Miscellaneous Output and CRTC, 64 KiB of CPU-visible video memory at A000:0000
// seen either linearly (chain-4) or as four planes behind the map mask, the 256-entry 6-bit
// DAC, the text buffer of mode 03h, and the BIOS mode set and DAC block load.
//
// Register reference (IBM VGA): sequencer 3C4h/3C5h (00h Reset, 02h Map Mask, 04h Memory
// Mode: bit 3 chain-4); Miscellaneous Output write 3C2h; CRTC 3D4h/3D5h (09h Maximum Scan
// Line: bits 0-4 row height - 1; 11h bit 7 protects 00h-07h; 14h bit 6 doubleword; 17h bit 6
// byte mode). A word write to an index port puts the low byte in the index, the high byte
// in the data port behind it.
#pragma once

#include <cstdint>

struct VgaSequencer {
    uint8_t Index = 0;
    uint8_t Reset = 0x03;
    uint8_t ClockingMode = 0x01;
    uint8_t MapMask = 0x0F;
    uint8_t CharacterMap = 0x00;
    uint8_t MemoryMode = 0x0E; // bit 3 chain-4, bit 2 odd/even off, bit 1 extended memory
};

struct VgaCrtc {
    uint8_t Index = 0;
    uint8_t Registers[0x19] = {}; // 00h..18h
};

enum class VgaBiosMode : uint8_t { Text03h = 0x03, Graphics13h = 0x13 };

struct VgaState {
    VgaBiosMode Mode = VgaBiosMode::Text03h;
    VgaSequencer Sequencer;
    uint8_t MiscOutput = 0x67;
    VgaCrtc Crtc;
    uint8_t Dac[256 * 3] = {};              // R, G, B per entry, 6 bits each
    alignas(64) uint8_t Linear[65536] = {}; // chain-4 view of A000:0000
    // The four planes, byte OFFSET of plane P at PlaneByte(P, OFFSET): the planes' bytes at one
    // address lie side by side, as the adapter's 32-bit-wide memory holds them. Pixel (x, y)
    // of the planar mode, 80 bytes a row, is byte 320 y + x.
    alignas(64) uint8_t Planes[4 * 65536] = {};
    uint16_t Text[80 * 25] = {}; // mode 03h: character | attribute << 8
    int CursorRow = 0, CursorColumn = 0;
};

// A cleared cell of the text buffer: a space, light grey on black.
constexpr uint16_t BlankTextCell = 0x0720;
// The attribute controller's palette registers as the BIOS sets them for the colour modes:
// text colour i is drawn with DAC entry, that is EGA colour, AttributePalette[i] (6 is brown,
// not dark yellow; 8..15 the bright set).
constexpr uint8_t AttributePalette[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                          0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

// The adapter. Drawing code writes memory only through the window procedures below.
extern VgaState Vga;

// Where byte OFFSET of plane PLANE lies in Vga.Planes.
constexpr uint32_t PlaneByte(int plane, uint32_t offset) {
    return 4 * offset + static_cast<uint32_t>(plane);
}

// Called by display code; out dx, al.
void PortOutByte(uint16_t port, uint8_t value);
// Called by display code; out dx, ax: low byte to PORT, high byte to PORT + 1.
void PortOutWord(uint16_t port, uint16_t value);

// Called by the video modes; int 10h AH=00h with AL=MODE (bit 7 clear): clears video memory
// and the text buffer, sets every register and the DAC to the mode's standard values.
void BiosSetMode(uint8_t mode);
// Called by UploadPalette; int 10h AX=1012h: DAC entries START.. := COUNT R,G,B triples.
// Entries past 255 are not sent.
void BiosSetDacBlock(uint16_t start, uint16_t count, const uint8_t* rgb);

// Called by drawing code that writes the chain-4 window A000:FIRST..LAST (inclusive) directly;
// returns the linear buffer. The range tells the monitor where to look for changes.
uint8_t* LinearWindow(uint32_t first, uint32_t last);
// Called by linear drawing code that finds out as it stores which bytes it changed: returns
// the linear buffer with nothing watched yet; every byte it writes that may now hold
// something else must go to LinearChanged before the next call into the adapter.
uint8_t* LinearToReport();
// Called by that drawing code after writing: bytes FIRST..LAST (inclusive) of the linear
// buffer may have changed.
void LinearChanged(uint32_t first, uint32_t last);
// Called by planar drawing code that writes Vga.Planes itself, as the map mask would route
// CPU writes column by column, and finds out as it stores which bytes it changed: returns
// Vga.Planes with nothing watched yet; every byte it writes that may now hold something else
// must go to PlanesChanged before the next call into the adapter. Returns nullptr when
// chain-4 is on (write through VideoPoke then). Like a column's own memory access, it joins
// the map-mask writes before it in one drawing operation.
uint8_t* PlanesToReport();
// Called by that drawing code after writing: ROWS rows of WIDTH bytes of Vga.Planes, PITCH
// apart, from byte FIRST on, may have changed.
void PlanesChanged(uint32_t first, uint32_t width, uint32_t rows, uint32_t pitch);
// Called by display code; out dx, al for each of the COUNT VALUES in turn.
void PortOutBytes(uint16_t port, const uint8_t* values, uint32_t count);
// Called by drawing code; one CPU byte write at A000:OFFSET, routed as the memory mode says.
void VideoPoke(uint16_t offset, uint8_t value);
// Called by drawing code; one CPU word write at A000:OFFSET (low byte first).
void VideoPokeWord(uint16_t offset, uint16_t value);

// Called by MachinePowerOn: the adapter as after power-on (mode 03h, empty screen), and the
// monitor behind it with nothing pending.
void VgaReset();
