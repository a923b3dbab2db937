// Inside the monitor: the copy of everything that determines the picture, as of the last
// settle, and how the scan-out reads it. Shared by the monitor's own files only.
#pragma once

#include <cstdint>

// How the CRTC scans video memory out, derived from the registers.
struct ScanGeometry {
    enum Kind : uint8_t { Text, Linear, Planar } View = Text;
    int RowHeight = 16; // scan lines per pixel row (graphics) or per character row (text)
    int RowBytes = 80;  // distance of two rows in the view's memory (graphics)

    bool operator==(const ScanGeometry&) const = default;
    // Bytes of one displayed row: 320 pixels, one byte each linear, a quarter per plane planar.
    int RowWidth() const { return View == Linear ? 320 : 80; }
    int Rows() const { return (400 + RowHeight - 1) / RowHeight; }
};

struct SeenState {
    ScanGeometry Geometry;
    uint8_t Dac[256 * 3];
    alignas(64) uint8_t Linear[65536];
    alignas(64) uint8_t Planes[4 * 65536]; // as Vga.Planes: PlaneByte(plane, offset)
    uint16_t Text[80 * 25];
    int CursorRow, CursorColumn;
    uint8_t CursorStart, CursorEnd; // CRTC 0Ah (bit 5: cursor off) and 0Bh
};

extern SeenState Seen;
// Refreshes shown since the reset: the blink clock of the text cursor and blinking text.
extern uint64_t ShownCount;
// Set whenever the seen state changes; the picture is rendered again on the next request,
// its scan lines StaleFirst .. StaleLast - 1: those that a change of video memory reached,
// all of them after any other change.
extern bool PictureStale;
extern int StaleFirst, StaleLast;
// The scan lines of a picture.
constexpr int PictureLines = 400;
// Marks the whole picture stale.
void StalePicture();

// The geometry the registers select now.
ScanGeometry CurrentGeometry();
