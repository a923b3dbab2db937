// The monitor behind the VGA: what it shows and when. A change to a shown pixel, a DAC
// entry or the scan-out geometry is pending until the next refresh shows it; an operation
// that would change something already pending first waits for that refresh (HostAwaitRefresh),
// so no visible state is ever lost. Every host presents pictures from here.
#pragma once

#include <cstdint>

// One refresh as the VGA scans it out: 400 scan lines, 320 pixels wide in the graphics
// modes (each pixel row repeated for its scan lines), 720 in text mode (9x16 cells).
struct Picture {
    int Width = 320;
    int Height = 400;
    uint8_t Rgb[720 * 400 * 3];
};

// 6-bit DAC intensity to 8 bits, the one rule used everywhere: (c * 255 + 31) / 63.
constexpr uint8_t DacTo8(uint8_t c) {
    return static_cast<uint8_t>((c * 255 + 31) / 63);
}

// False while a settle would find nothing to do: nothing watched, no DAC load and no register
// written since the last settle, and no text shown (the text buffer is compared whole).
extern bool MonitorSettleWanted;
// Called by MonitorSettle; the settle proper.
void MonitorSettleNow();
// Called by every stand-in entry point (port write, BIOS, window, run time) before it acts;
// folds what drawing changed since the last call into the pending state, waiting for a
// refresh first where it overwrote something still pending. Inline, as most calls between
// the glyphs of a page find nothing to do.
inline void MonitorSettle() {
    if (MonitorSettleWanted) {
        MonitorSettleNow();
    }
}
// Called by the VGA stand-in right after its settle, before it writes video memory or hands
// it out: bytes FIRST..LAST of the linear buffer (PLANES false) or of the planes' memory,
// Vga.Planes (PLANES true), may change before the next settle. Video memory is looked at only
// where watched; the registers and the text buffer are compared whole at every settle.
void MonitorWatch(bool planes, uint32_t first, uint32_t last);
// Called by the VGA stand-in like MonitorWatch, for a rectangle of the buffer: ROWS rows of
// WIDTH bytes, PITCH apart, the first from byte FIRST on.
void MonitorWatchRows(bool planes, uint32_t first, uint32_t width, uint32_t rows, uint32_t pitch);
// Called by the VGA stand-in right after its settle, before it loads DAC entries.
void MonitorWatchDac();
// Called by the VGA stand-in right after its settle, before it writes a register or sets a
// mode: the scan-out geometry is worked out again at the next settle, not at every one.
void MonitorWatchRegisters();
// Called by ReadKey, Halt and a host that writes a stop on the screen; true when something
// changed that no refresh has shown yet.
bool MonitorPending();
// Called by every host at each refresh, after presenting MonitorPicture: all is shown now.
void MonitorShown();
// Called by every host at each refresh, and by recorders; the picture the next refresh shows
// (the state as of the last settle).
const Picture& MonitorPicture();
// How many times MonitorPicture has drawn its picture afresh, and which scan lines the last
// time changed: FIRST .. LAST - 1 (all of them when the picture's size or geometry changed);
// the other lines are as the render before left them. While the count stays, the picture
// stays the same.
struct PictureRenders {
    uint64_t Count;
    int First, Last;
};
// Called by the browser host after MonitorPicture, which puts to its canvas only what a
// render changed.
const PictureRenders& MonitorPictureRenders();
// Called by VgaReset, the adapter's power-on (and by the tests that fill video memory first);
// the monitor as after power-on: the adapter's present state seen, nothing pending.
void MonitorReset();
