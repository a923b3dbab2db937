// The picture of one refresh, scanned out of the seen state as the VGA does it: 400 scan
// lines, graphics rows repeated for their scan lines, text in 9x16 cells through the
// attribute palette, every colour through the DAC.
#include <algorithm>
#include <cstring>

#include "machine/monitor.h"
#include "machine/monitor_seen.h"
#include "machine/text_font.h"
#include "machine/vga.h"

namespace {

Picture Shown;
uint64_t RenderedBlink = ~0ull;  // the blink phase the text picture was drawn in
PictureRenders Renders{0, 0, 0}; // the renders so far, and what the last one drew
ScanGeometry DrawnGeometry;      // the geometry the graphics picture was last drawn in

struct Rgb8 {
    uint8_t R, G, B;
};

Rgb8 DacColour(int entry) {
    const uint8_t* c = Seen.Dac + 3 * entry;
    return {DacTo8(c[0]), DacTo8(c[1]), DacTo8(c[2])};
}

// Scan lines FIRST .. LAST - 1 drawn again, widened to whole rows (to all of them over a
// picture of another size or geometry); FIRST and LAST become the lines that changed. Each
// row is drawn aside first and put only where it differs: a change of video memory often
// rewrites more than it changes (a whole screen blitted for a sprite that moved), and what
// did not change costs the host nothing.
void RenderGraphics(int& first, int& last) {
    const ScanGeometry& g = Seen.Geometry;
    const bool all = Shown.Width != 320 || Shown.Height != PictureLines || !(DrawnGeometry == g);
    if (all) {
        first = 0;
        last = PictureLines;
        Shown.Width = 320;
        Shown.Height = PictureLines;
        DrawnGeometry = g;
    }
    // Each entry's colour as the bytes R, G, B (and one more) in memory: a pixel is one
    // 4-byte store, its fourth byte overwritten by the next pixel's (or left in the spare
    // byte after the row).
    uint8_t colour[256][4];
    for (int e = 0; e < 256; ++e) {
        const Rgb8 c = DacColour(e);
        colour[e][0] = c.R;
        colour[e][1] = c.G;
        colour[e][2] = c.B;
        colour[e][3] = 0;
    }
    const int rowBytes = 320 * 3;
    int changedFirst = PictureLines, changedLast = 0;
    uint8_t drawn[rowBytes + 1];
    for (int line = first / g.RowHeight * g.RowHeight; line < last; line += g.RowHeight) {
        const uint32_t start = static_cast<uint32_t>((line / g.RowHeight) * g.RowBytes) & 0xFFFF;
        // A row's 320 pixels lie side by side in memory (the planes' bytes of one offset are
        // neighbours) unless the row wraps around the end of memory.
        const uint8_t* row = g.View == ScanGeometry::Linear ? Seen.Linear + start
                                                            : Seen.Planes + PlaneByte(0, start);
        const bool wraps = start + g.RowWidth() > 0x10000;
        for (int x = 0; x < 320; ++x) {
            uint8_t index = !wraps ? row[x]
                            : g.View == ScanGeometry::Linear
                                ? Seen.Linear[(start + x) & 0xFFFF]
                                : Seen.Planes[PlaneByte(x & 3, (start + x / 4) & 0xFFFF)];
            std::memcpy(drawn + 3 * x, colour[index], 4);
        }
        // The lines of a row are always drawn together, so its first stands for them all.
        uint8_t* out = Shown.Rgb + line * rowBytes;
        if (!all && std::memcmp(out, drawn, rowBytes) == 0) {
            continue;
        }
        const int end = std::min(line + g.RowHeight, PictureLines);
        for (int at = line; at < end; ++at) {
            std::memcpy(Shown.Rgb + at * rowBytes, drawn, rowBytes);
        }
        changedFirst = std::min(changedFirst, line);
        changedLast = end;
    }
    first = std::min(changedFirst, changedLast);
    last = changedLast;
}

// Blink clocks: the cursor turns every 16 refreshes, blinking text every 32.
bool CursorOn() {
    return (ShownCount / 16) % 2 == 0;
}
bool BlinkingTextOn() {
    return (ShownCount / 32) % 2 == 0;
}

void RenderText() {
    Shown.Width = 720;
    Shown.Height = PictureLines;
    Rgb8 colour[16];
    for (int i = 0; i < 16; ++i) {
        colour[i] = DacColour(AttributePalette[i]);
    }
    int cursorFirst = Seen.CursorStart & 0x1F, cursorLast = Seen.CursorEnd & 0x1F;
    bool cursor = CursorOn() && (Seen.CursorStart & 0x20) == 0 && cursorFirst <= cursorLast;
    const int lineBytes = 720 * 3;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            uint16_t cell = Seen.Text[row * 80 + column];
            uint8_t code = static_cast<uint8_t>(cell & 0xFF), attribute = cell >> 8;
            // Attribute bit 7 blinks the character; the background has only eight colours.
            Rgb8 back = colour[(attribute >> 4) & 0x07];
            Rgb8 fore = (attribute & 0x80) && !BlinkingTextOn() ? back : colour[attribute & 0x0F];
            // The line-drawing characters continue into the ninth dot; the rest leave it blank.
            bool ninth = code >= 0xC0 && code <= 0xDF;
            bool hasCursor = cursor && row == Seen.CursorRow && column == Seen.CursorColumn;
            for (int y = 0; y < 16; ++y) {
                uint8_t bits = TextFont[code][y];
                int dots = bits << 1 | (ninth ? bits & 1 : 0); // 9 dots, leftmost in bit 8
                if (hasCursor && y >= cursorFirst && y <= cursorLast) {
                    dots = 0x1FF;
                }
                uint8_t* out = Shown.Rgb + (row * 16 + y) * lineBytes + column * 9 * 3;
                for (int x = 0; x < 9; ++x, out += 3) {
                    const Rgb8& c = (dots >> (8 - x)) & 1 ? fore : back;
                    out[0] = c.R;
                    out[1] = c.G;
                    out[2] = c.B;
                }
            }
        }
    }
}

} // namespace

const Picture& MonitorPicture() {
    bool text = Seen.Geometry.View == ScanGeometry::Text;
    uint64_t blink = ShownCount / 16;
    if (PictureStale || (text && blink != RenderedBlink)) {
        if (text) {
            RenderText();
            Renders.First = 0;
            Renders.Last = PictureLines;
        } else {
            Renders.First = StaleFirst;
            Renders.Last = StaleLast;
            RenderGraphics(Renders.First, Renders.Last);
        }
        ++Renders.Count;
        RenderedBlink = blink;
        PictureStale = false;
        StaleFirst = PictureLines; // nothing stale
        StaleLast = 0;
    }
    return Shown;
}

const PictureRenders& MonitorPictureRenders() {
    return Renders;
}
