// The monitor's pacing: what the program changed since the last settle becomes pending, and
// a change to something that is still pending first waits for the refresh that shows it.
//
// Pending is kept as a stamp per shown byte, DAC entry and text cell: the refresh epoch in
// which it last changed. MonitorShown starts a new epoch, so everything becomes shown at once
// without touching the stamps, and a settle costs only as much as the memory it was told to
// look at.
#include "platform/monitor.h"

#include <cstring>
#include <vector>

#include "platform/host.h"
#include "platform/monitor_seen.h"
#include "platform/vga.h"

SeenState Seen;
uint64_t ShownCount = 0;
bool PictureStale = true;

const uint8_t TextColourEntry[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                                     0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};

namespace {

struct Watch {
    bool Planes;
    uint32_t First, Last;
};

struct Stamps {
    uint32_t Linear[65536];
    uint32_t Planes[4][65536];
    uint32_t Dac[256];
    uint32_t Text[80 * 25];
    uint32_t Geometry;
};

Stamps Stamp;
uint32_t Epoch = 1;        // the refresh epoch now; a stamp equal to it is pending
uint32_t PendingEpoch = 0; // the epoch in which something last became pending
std::vector<Watch> Watches;
bool Settling = false;
bool DacShownInText[256];

bool AnyPending() {
    return PendingEpoch == Epoch;
}

void MarkPending(uint32_t& stamp) {
    stamp = Epoch;
    PendingEpoch = Epoch;
    PictureStale = true;
}

bool DacShown(int entry, const ScanGeometry& g) {
    return g.View != ScanGeometry::Text || DacShownInText[entry];
}

// Would folding the current state in overwrite something still pending?
bool OverwritesPending(const ScanGeometry& g) {
    if (!AnyPending()) {
        return false;
    }
    if (!(g == Seen.Geometry)) {
        return true;
    }
    if (std::memcmp(Vga.Dac, Seen.Dac, sizeof Seen.Dac) != 0) {
        for (int e = 0; e < 256; ++e) {
            if (Stamp.Dac[e] == Epoch && std::memcmp(Vga.Dac + 3 * e, Seen.Dac + 3 * e, 3) != 0) {
                return true;
            }
        }
    }
    if (g.View == ScanGeometry::Text) {
        for (int i = 0; i < 80 * 25; ++i) {
            if (Stamp.Text[i] == Epoch && Vga.Text[i] != Seen.Text[i]) {
                return true;
            }
        }
        return false; // video memory is not shown in text mode
    }
    for (const Watch& w : Watches) {
        if (w.Planes != (g.View == ScanGeometry::Planar)) {
            continue; // the other view is not shown
        }
        for (int p = 0; p < (w.Planes ? 4 : 1); ++p) {
            const uint8_t* now = w.Planes ? Vga.Planes[p] : Vga.Linear;
            const uint8_t* seen = w.Planes ? Seen.Planes[p] : Seen.Linear;
            const uint32_t* stamp = w.Planes ? Stamp.Planes[p] : Stamp.Linear;
            for (uint32_t i = w.First; i <= w.Last; ++i) {
                if (stamp[i] == Epoch && now[i] != seen[i]) {
                    return true;
                }
            }
        }
    }
    return false;
}

void FoldMemory(const Watch& w, const ScanGeometry& g) {
    bool shownView = w.Planes ? g.View == ScanGeometry::Planar : g.View == ScanGeometry::Linear;
    for (int p = 0; p < (w.Planes ? 4 : 1); ++p) {
        const uint8_t* now = w.Planes ? Vga.Planes[p] : Vga.Linear;
        uint8_t* seen = w.Planes ? Seen.Planes[p] : Seen.Linear;
        uint32_t* stamp = w.Planes ? Stamp.Planes[p] : Stamp.Linear;
        for (uint32_t i = w.First; i <= w.Last; ++i) {
            if (now[i] != seen[i]) {
                seen[i] = now[i];
                if (shownView && g.Shows(i)) {
                    MarkPending(stamp[i]);
                }
            }
        }
    }
}

void Fold(const ScanGeometry& g) {
    if (!(g == Seen.Geometry)) {
        Seen.Geometry = g;
        MarkPending(Stamp.Geometry);
    }
    if (std::memcmp(Vga.Dac, Seen.Dac, sizeof Seen.Dac) != 0) {
        for (int e = 0; e < 256; ++e) {
            if (std::memcmp(Vga.Dac + 3 * e, Seen.Dac + 3 * e, 3) != 0) {
                std::memcpy(Seen.Dac + 3 * e, Vga.Dac + 3 * e, 3);
                if (DacShown(e, g)) {
                    MarkPending(Stamp.Dac[e]);
                }
            }
        }
    }
    for (const Watch& w : Watches) {
        FoldMemory(w, g);
    }
    if (g.View == ScanGeometry::Text) {
        // The text buffer is seen only while it is shown; a switch to text mode compares it
        // whole against what was last seen of it.
        for (int i = 0; i < 80 * 25; ++i) {
            if (Vga.Text[i] != Seen.Text[i]) {
                Seen.Text[i] = Vga.Text[i];
                MarkPending(Stamp.Text[i]);
            }
        }
        // The cursor only marks a place: it moves with the text and blinks on its own, so a
        // move alone makes nothing pending.
        uint8_t start = Vga.Crtc.Registers[0x0A], end = Vga.Crtc.Registers[0x0B];
        if (Seen.CursorRow != Vga.CursorRow || Seen.CursorColumn != Vga.CursorColumn ||
            Seen.CursorStart != start || Seen.CursorEnd != end) {
            Seen.CursorRow = Vga.CursorRow;
            Seen.CursorColumn = Vga.CursorColumn;
            Seen.CursorStart = start;
            Seen.CursorEnd = end;
            PictureStale = true;
        }
    }
}

} // namespace

bool ScanGeometry::Shows(uint32_t offset) const {
    if (View == Text) {
        return false;
    }
    uint64_t width = static_cast<uint64_t>(RowWidth());
    uint64_t rows = static_cast<uint64_t>(Rows());
    uint64_t stride = static_cast<uint64_t>(RowBytes);
    // The CRTC's address counter wraps within the 64 KiB of the view; a screen that reaches
    // past the end shows the start again, so then count every byte as shown.
    if ((rows - 1) * stride + width > 65536) {
        return true;
    }
    uint64_t row = stride == 0 ? 0 : offset / stride;
    if (row >= rows) {
        row = rows - 1;
    }
    return offset < row * stride + width;
}

ScanGeometry CurrentGeometry() {
    ScanGeometry g;
    const uint8_t* crtc = Vga.Crtc.Registers;
    if (Vga.Mode == VgaBiosMode::Text03h) {
        g.View = ScanGeometry::Text;
        g.RowHeight = 16; // the character generator's cells
        g.RowBytes = 80;
        return g;
    }
    g.RowHeight = (crtc[0x09] & 0x1F) + 1;
    if (Vga.Sequencer.MemoryMode & 0x08) {
        // Chain-4 with doubleword scan-out: the Offset counts units of eight CPU bytes.
        g.View = ScanGeometry::Linear;
        g.RowBytes = crtc[0x13] * 8;
    } else {
        // Byte scan-out of the planes: the Offset counts units of two bytes of each plane.
        g.View = ScanGeometry::Planar;
        g.RowBytes = crtc[0x13] * 2;
    }
    return g;
}

void MonitorWatch(bool planes, uint32_t first, uint32_t last) {
    if (first > last || first > 0xFFFF) {
        return;
    }
    if (last > 0xFFFF) {
        last = 0xFFFF;
    }
    for (Watch& w : Watches) {
        // Neighbouring and overlapping ranges join, so byte-wise writes keep one entry.
        if (w.Planes == planes && first <= w.Last + 1 && w.First <= last + 1) {
            w.First = first < w.First ? first : w.First;
            w.Last = last > w.Last ? last : w.Last;
            return;
        }
    }
    Watches.push_back({planes, first, last});
}

void MonitorSettle() {
    if (Settling) {
        return; // the host's refresh reads the picture; it does not start a settle of its own
    }
    Settling = true;
    ScanGeometry g = CurrentGeometry();
    if (OverwritesPending(g)) {
        HostAwaitRefresh();
    }
    Fold(g);
    Watches.clear();
    Settling = false;
}

bool MonitorPending() {
    return AnyPending();
}

void MonitorShown() {
    ++ShownCount;
    if (Seen.Geometry.View == ScanGeometry::Text && (ShownCount % 16) == 0) {
        PictureStale = true; // the cursor or blinking text turns on or off
    }
    if (++Epoch == 0) {
        // After 2^32 refreshes the stamps would come round again: forget them all.
        std::memset(&Stamp, 0, sizeof Stamp);
        Epoch = 1;
    }
}

void MonitorReset() {
    for (int e = 0; e < 256; ++e) {
        DacShownInText[e] = false;
    }
    for (uint8_t e : TextColourEntry) {
        DacShownInText[e] = true;
    }
    std::memset(&Stamp, 0, sizeof Stamp);
    Epoch = 1;
    PendingEpoch = 0;
    Watches.clear();
    Settling = false;
    ShownCount = 0;
    Seen.Geometry = CurrentGeometry();
    std::memcpy(Seen.Dac, Vga.Dac, sizeof Seen.Dac);
    std::memcpy(Seen.Linear, Vga.Linear, sizeof Seen.Linear);
    std::memcpy(Seen.Planes, Vga.Planes, sizeof Seen.Planes);
    std::memcpy(Seen.Text, Vga.Text, sizeof Seen.Text);
    Seen.CursorRow = Vga.CursorRow;
    Seen.CursorColumn = Vga.CursorColumn;
    Seen.CursorStart = Vga.Crtc.Registers[0x0A];
    Seen.CursorEnd = Vga.Crtc.Registers[0x0B];
    PictureStale = true;
}
