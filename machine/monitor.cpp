// The monitor's pacing: what the program changed since the last settle is folded into the
// seen state, and a change to something still pending first waits for the refresh that
// shows it.
//
// Besides the seen state the monitor keeps what the last refresh showed. A shown byte, DAC
// entry or text cell is pending while its seen value differs from its shown one, so a
// refresh clears everything at once by copying back only what was folded since the one
// before. Video memory is compared eight bytes at a time, and only where it was watched:
// a settle costs in proportion to the memory the operation touched.
#include "machine/monitor.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "machine/host.h"
#include "machine/monitor_seen.h"
#include "machine/vga.h"
#include "machine/word_pair.h"

SeenState Seen;
bool MonitorSettleWanted = true;
uint64_t ShownCount = 0;
bool PictureStale = true;
int StaleFirst = 0, StaleLast = PictureLines;

void StalePicture() {
    PictureStale = true;
    StaleFirst = 0;
    StaleLast = PictureLines;
}

namespace {

// The two buffers of video memory: the linear view and the four planes side by side.
constexpr int Buffers = 2;
constexpr uint32_t BufferSize[Buffers] = {sizeof Vga.Linear, sizeof Vga.Planes};
uint8_t* NowBuffer(int b) {
    return b == 0 ? Vga.Linear : Vga.Planes;
}
uint8_t* SeenBuffer(int b) {
    return b == 0 ? Seen.Linear : Seen.Planes;
}

struct Range {
    uint32_t First, Last;
};

// Joins FIRST..LAST into LIST, merging neighbours; a long list collapses to its hull.
inline void AddRange(std::vector<Range>& list, uint32_t first, uint32_t last) {
    // Drawing mostly goes on where it left off: the last range first.
    for (size_t k = list.size(); k-- > 0;) {
        Range& r = list[k];
        if (first <= r.Last + 1 && r.First <= last + 1) {
            r.First = first < r.First ? first : r.First;
            r.Last = last > r.Last ? last : r.Last;
            return;
        }
    }
    if (list.size() >= 32) {
        Range hull = {first, last};
        for (const Range& r : list) {
            hull.First = r.First < hull.First ? r.First : hull.First;
            hull.Last = r.Last > hull.Last ? r.Last : hull.Last;
        }
        list.assign(1, hull);
        return;
    }
    list.push_back({first, last});
}

// Watched memory: ROWS rows of WIDTH bytes, PITCH apart, from FIRST on, all inside the buffer.
struct Watch {
    uint32_t First, Width, Rows, Pitch;
    uint32_t Last() const { return First + (Rows - 1) * Pitch + Width - 1; }
    // Words a row when the rows are looked at and copied whole words at a time: rows of up to
    // two words (a glyph's twelve bytes) whose last row's words lie inside a buffer of SIZE
    // bytes. 0 for other rows.
    uint32_t NarrowWords(uint32_t size) const {
        const uint32_t words = Width <= 8 ? 1 : Width <= 16 ? 2 : 0;
        return words != 0 && Last() - Width + 8 * words <= size - 1 ? words : 0;
    }
};

// Joins a watch into LIST: a plain range that meets the last one grows it; a long list
// collapses to its hull.
inline void AddWatch(std::vector<Watch>& list, const Watch& w) {
    if (!list.empty()) {
        Watch& l = list.back();
        if (l.Rows == 1 && w.Rows == 1 && w.First <= l.First + l.Width &&
            l.First <= w.First + w.Width) {
            const uint32_t first = w.First < l.First ? w.First : l.First;
            const uint32_t last = w.Last() > l.Last() ? w.Last() : l.Last();
            l = {first, last - first + 1, 1, 0};
            return;
        }
    }
    if (list.size() >= 32) {
        uint32_t first = w.First, last = w.Last();
        for (const Watch& r : list) {
            first = r.First < first ? r.First : first;
            last = r.Last() > last ? r.Last() : last;
        }
        list.assign(1, {first, last - first + 1, 1, 0});
        return;
    }
    list.push_back(w);
}

struct ShownState {
    ScanGeometry Geometry;
    uint8_t Dac[256 * 3];
    uint8_t Linear[sizeof Vga.Linear];
    uint8_t Planes[sizeof Vga.Planes];
    uint16_t Text[80 * 25];
};

ShownState Shown;
std::vector<Watch> Watched[Buffers]; // may have changed since the last settle
std::vector<Range> Folded[Buffers];  // folded since the last refresh
// 80h for every byte of a buffer that the seen geometry scans out, 00h elsewhere.
uint8_t ShownLinearMask[sizeof Vga.Linear];
uint8_t ShownPlanesMask[sizeof Vga.Planes];

uint8_t* ShownBuffer(int b) {
    return b == 0 ? Shown.Linear : Shown.Planes;
}
bool MemoryPending = false, DacPending = false, TextPending = false;
bool Settling = false;
bool DacWatched = false;
bool RegistersWatched = true;
bool MemoryWatched = false; // something in Watched
bool DacShownInText[256];

// Eight bytes of memory as one word, the byte at the lowest address in the lowest bits.
static_assert(std::endian::native == std::endian::little);
uint64_t Load(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// Sixteen bytes of memory at P as one value.
WordPair LoadPair(const uint8_t* p) {
    WordPair v;
    std::memcpy(&v, p, 16);
    return v;
}

// Are the 64 bytes at A and B equal?
bool Equal64(const uint8_t* a, const uint8_t* b) {
    const WordPair d = (LoadPair(a) ^ LoadPair(b)) | (LoadPair(a + 16) ^ LoadPair(b + 16)) |
                       (LoadPair(a + 32) ^ LoadPair(b + 32)) |
                       (LoadPair(a + 48) ^ LoadPair(b + 48));
    return (d[0] | d[1]) == 0;
}

constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full, High = 0x8080808080808080ull;

// Bit 7 of every byte that is not zero.
uint64_t NonZero(uint64_t x) {
    return (((x & Low7) + Low7) | x) & High;
}

// Bit 7 of the bytes of the 8-byte chunk at BASE that lie inside FIRST..LAST.
uint64_t InRange(uint32_t base, uint32_t first, uint32_t last) {
    uint64_t m = High;
    if (first > base) {
        m &= ~0ull << (8 * (first - base));
    }
    if (last < base + 7) {
        m &= ~0ull >> (8 * (base + 7 - last));
    }
    return m;
}

const uint8_t* MaskFor(int buffer) {
    return buffer == 0 ? ShownLinearMask : ShownPlanesMask;
}

// Row by row as the CRTC scans: RowWidth bytes from every row start, the address counter
// wrapping within the 64 KiB of the view (in the planes, each address holds four bytes).
void ComputeShownMasks(const ScanGeometry& g) {
    std::memset(ShownLinearMask, 0, sizeof ShownLinearMask);
    std::memset(ShownPlanesMask, 0, sizeof ShownPlanesMask);
    if (g.View == ScanGeometry::Text) {
        return;
    }
    const bool linear = g.View == ScanGeometry::Linear;
    uint8_t* mask = linear ? ShownLinearMask : ShownPlanesMask;
    const uint32_t scale = linear ? 1 : 4, size = BufferSize[linear ? 0 : 1];
    const uint32_t width = static_cast<uint32_t>(g.RowWidth()) * scale;
    for (int row = 0; row < g.Rows(); ++row) {
        uint32_t start = (static_cast<uint32_t>(row * g.RowBytes) & 0xFFFF) * scale;
        uint32_t first = width < size - start ? width : size - start;
        std::memset(mask + start, 0x80, first);
        std::memset(mask, 0x80, width - first);
    }
}

bool DacShown(int entry, const ScanGeometry& g) {
    return g.View != ScanGeometry::Text || DacShownInText[entry];
}

bool AnyPending() {
    return !(Seen.Geometry == Shown.Geometry) || MemoryPending || DacPending || TextPending;
}

// Calls VISIT(base, changed) for every 8-byte chunk of bytes FIRST..LAST of buffer B that
// differs from the seen state (CHANGED: bit 7 of each changed byte in the range) until it
// returns true; returns whether one did. Chunks start at FIRST, wherever it lies, so that a
// short row of a rectangle is one chunk.
template <typename Visit> bool ForChanges(int b, uint32_t first, uint32_t last, Visit visit) {
    const uint8_t *now = NowBuffer(b), *seen = SeenBuffer(b);
    uint32_t base = first;
    while (base + 7 <= last) {
        // Much of a blit's rectangle is often unchanged: pass over 64 equal bytes at once.
        while (base + 63 <= last && Equal64(now + base, seen + base)) {
            base += 64;
        }
        if (base + 7 > last) {
            break;
        }
        if (base + 31 <= last) {
            uint64_t d = (Load(now + base) ^ Load(seen + base)) |
                         (Load(now + base + 8) ^ Load(seen + base + 8)) |
                         (Load(now + base + 16) ^ Load(seen + base + 16)) |
                         (Load(now + base + 24) ^ Load(seen + base + 24));
            if (d == 0) {
                base += 32;
                continue;
            }
        }
        uint64_t changed = NonZero(Load(now + base) ^ Load(seen + base));
        if (changed && visit(base, changed)) {
            return true;
        }
        base += 8;
    }
    if (base <= last) {
        // The last bytes, in the chunk that ends the buffer when they lie at its very end.
        const uint32_t at = base <= BufferSize[b] - 8 ? base : BufferSize[b] - 8;
        uint64_t changed = NonZero(Load(now + at) ^ Load(seen + at)) & InRange(at, base, last);
        if (changed && visit(at, changed)) {
            return true;
        }
    }
    return false;
}

// Would folding the registers, the DAC or the text buffer in overwrite something still
// pending? (Video memory is checked by its scan.)
bool OverwritesPending(const ScanGeometry& g) {
    if (!AnyPending()) {
        return false;
    }
    if (!(g == Seen.Geometry)) {
        return true;
    }
    if (DacWatched && DacPending && std::memcmp(Vga.Dac, Seen.Dac, sizeof Seen.Dac) != 0) {
        for (int e = 0; e < 256; ++e) {
            const uint8_t *now = Vga.Dac + 3 * e, *seen = Seen.Dac + 3 * e;
            if (std::memcmp(now, seen, 3) != 0 && std::memcmp(seen, Shown.Dac + 3 * e, 3) != 0 &&
                DacShown(e, g)) {
                return true;
            }
        }
    }
    if (g.View == ScanGeometry::Text && TextPending) {
        for (int i = 0; i < 80 * 25; ++i) {
            if (Vga.Text[i] != Seen.Text[i] && Seen.Text[i] != Shown.Text[i]) {
                return true;
            }
        }
    }
    return false;
}

// What a look at the watched memory found, before anything is folded in.
struct MemoryScan {
    bool Visible = false;      // a shown byte changed: the picture is stale
    bool PendingAfter = false; // a shown byte changed to other than the last refresh showed
    bool Stops = false;        // a shown byte still pending changed (looked for when checking)
};

// Takes one 8-byte chunk of buffer B at BASE into SCAN; CHANGED has bit 7 of every byte that
// differs from the seen state. Returns true when the scan need look no further.
inline bool ScanChunk(int b, uint32_t base, uint64_t changed, bool check, MemoryScan& scan) {
    const uint64_t visible = changed & Load(MaskFor(b) + base);
    if (visible == 0) {
        return false;
    }
    const uint8_t* shown = ShownBuffer(b) + base;
    if (check && (visible & NonZero(Load(SeenBuffer(b) + base) ^ Load(shown))) != 0) {
        scan.Stops = true;
        return true;
    }
    scan.Visible = true;
    scan.PendingAfter =
        scan.PendingAfter || (visible & NonZero(Load(NowBuffer(b) + base) ^ Load(shown))) != 0;
    // Without the check, once the picture is stale and something pending there is nothing
    // left to learn.
    return !check && scan.PendingAfter;
}

// Looks at watch W of buffer B for changes; returns whether it found one, or stopped looking
// before the end (then the watch counts as changed).
bool ScanWatch(int b, const Watch& w, bool check, MemoryScan& scan) {
    const uint8_t *now = NowBuffer(b), *seen = SeenBuffer(b);
    if (const uint32_t words = w.NarrowWords(BufferSize[b])) {
        // Every row looked at without a branch, the findings gathered bit by bit.
        auto bytesOf = [](uint32_t width) {
            return (width >= 8 ? ~0ull : (1ull << (8 * width)) - 1) & High;
        };
        const uint64_t first = bytesOf(w.Width), second = words == 2 ? bytesOf(w.Width - 8) : 0;
        const uint8_t *mask = MaskFor(b), *shown = ShownBuffer(b);
        uint64_t changed = 0, visible = 0, pendingAfter = 0, stops = 0;
        auto look = [&](uint32_t at, uint64_t bytes) {
            const uint64_t n = Load(now + at), s = Load(seen + at), v = Load(shown + at);
            const uint64_t c = NonZero(n ^ s) & bytes;
            const uint64_t cv = c & Load(mask + at);
            changed |= c;
            visible |= cv;
            pendingAfter |= cv & NonZero(n ^ v);
            stops |= cv & NonZero(s ^ v);
        };
        for (uint32_t row = 0, at = w.First; row < w.Rows; ++row, at += w.Pitch) {
            look(at, first);
            if (words == 2) {
                look(at + 8, second);
            }
        }
        if (check && stops != 0) {
            scan.Stops = true;
            return true;
        }
        scan.Visible = scan.Visible || visible != 0;
        scan.PendingAfter = scan.PendingAfter || pendingAfter != 0;
        return changed != 0;
    }
    bool changed = false;
    for (uint32_t row = 0, at = w.First; row < w.Rows; ++row, at += w.Pitch) {
        const bool done = ForChanges(b, at, at + w.Width - 1, [&](uint32_t base, uint64_t c) {
            changed = true;
            return ScanChunk(b, base, c, check, scan);
        });
        if (done) {
            return true;
        }
    }
    return changed;
}

// Marks stale the scan lines on which bytes FIRST..LAST of buffer B are shown, as the seen
// geometry scans them out: display row R shows the RowWidth() bytes from R * RowBytes on (of
// each plane, in the planes' buffer), on RowHeight lines. A geometry whose rows wrap around
// the end of memory, or all start at one place, stales the whole picture.
void StaleBytes(int b, uint32_t first, uint32_t last) {
    const ScanGeometry& g = Seen.Geometry;
    if (g.View != (b == 0 ? ScanGeometry::Linear : ScanGeometry::Planar)) {
        return; // the text, or the other buffer, is shown
    }
    if (b == 1) {
        first /= 4; // the planes' bytes of one offset lie side by side
        last /= 4;
    }
    const uint32_t rows = static_cast<uint32_t>(g.Rows()), width = g.RowWidth();
    const uint32_t pitch = static_cast<uint32_t>(g.RowBytes);
    if (pitch == 0 || (rows - 1) * pitch + width > 0x10000) {
        StalePicture();
        return;
    }
    // The first row that ends at FIRST or after it, and the last that starts at LAST or
    // before it.
    const uint32_t top = first + 1 > width ? (first + 1 - width + pitch - 1) / pitch : 0;
    const uint32_t bottom = std::min(last / pitch, rows - 1);
    if (top > bottom) {
        return; // between two rows, or below the last
    }
    const int height = g.RowHeight;
    StaleFirst = std::min(StaleFirst, static_cast<int>(top) * height);
    StaleLast = std::max(StaleLast, std::min(static_cast<int>(bottom + 1) * height, PictureLines));
}

// Folds the watched changes into the seen state. With CHECK it first looks for a change to a
// shown byte that is still pending, and finding one folds nothing and returns false: the
// refresh must then show the state before this operation. Bytes that were not changed are
// equal in both states, so folding a watch in is copying it.
bool FoldMemory(bool check) {
    MemoryScan scan;
    // Known already: a stale picture with something pending, unless the check must look.
    const bool known = !check && PictureStale && MemoryPending;
    for (int b = 0; b < Buffers && !known; ++b) {
        for (Watch& w : Watched[b]) {
            // Without the check, once the picture is stale and something pending there is
            // nothing left to learn: the rest is copied in as changed.
            const bool learnt = !check && scan.PendingAfter;
            if (!learnt && !ScanWatch(b, w, check, scan)) {
                w.Rows = 0; // nothing changed here: nothing to bring to the shown state
            }
            if (scan.Stops) {
                return false;
            }
        }
    }
    // Whatever is folded in is stale where it is shown, once a shown byte has changed (or
    // the picture was stale already and nothing was looked at).
    const bool stale = known || scan.Visible;
    PictureStale = PictureStale || stale;
    MemoryPending = MemoryPending || scan.PendingAfter;
    // What was folded reaches the shown state at the next refresh.
    for (int b = 0; b < Buffers; ++b) {
        const uint8_t* now = NowBuffer(b);
        uint8_t* seen = SeenBuffer(b);
        for (const Watch& w : Watched[b]) {
            if (w.Rows == 0) {
                continue;
            }
            if (const uint32_t words = w.NarrowWords(BufferSize[b])) {
                // A row as whole words: the bytes beside it are unchanged, hence equal.
                for (uint32_t row = 0, at = w.First; row < w.Rows; ++row, at += w.Pitch) {
                    std::memcpy(seen + at, now + at, 8 * words);
                }
            } else {
                for (uint32_t row = 0, at = w.First; row < w.Rows; ++row, at += w.Pitch) {
                    std::memcpy(seen + at, now + at, w.Width);
                }
            }
            AddRange(Folded[b], w.First, w.Last());
            if (stale) {
                StaleBytes(b, w.First, w.Last());
            }
        }
        Watched[b].clear();
    }
    MemoryWatched = false;
    return true;
}

void SetGeometry(const ScanGeometry& g) {
    Seen.Geometry = g;
    ComputeShownMasks(g);
    StalePicture();
}

void UpdateDacPending(const ScanGeometry& g) {
    DacPending = false;
    for (int e = 0; e < 256 && !DacPending; ++e) {
        DacPending = DacShown(e, g) && std::memcmp(Seen.Dac + 3 * e, Shown.Dac + 3 * e, 3) != 0;
    }
}

// Folds in the registers, the DAC and the text buffer; GEOMETRY_CHANGED when this settle
// brought a new geometry (which may have been set already).
void Fold(const ScanGeometry& g, bool geometryChanged) {
    if (!(g == Seen.Geometry)) {
        SetGeometry(g);
    }
    bool dacChanged = DacWatched && std::memcmp(Vga.Dac, Seen.Dac, sizeof Seen.Dac) != 0;
    DacWatched = false;
    if (dacChanged) {
        std::memcpy(Seen.Dac, Vga.Dac, sizeof Seen.Dac);
        StalePicture();
    }
    if (dacChanged || geometryChanged) {
        UpdateDacPending(g);
    }
    if (g.View != ScanGeometry::Text) {
        TextPending = false;
        return;
    }
    // The text buffer is looked at only while it is shown; a switch to text mode compares
    // it whole against what the monitor last saw of it.
    if (std::memcmp(Vga.Text, Seen.Text, sizeof Seen.Text) != 0) {
        std::memcpy(Seen.Text, Vga.Text, sizeof Seen.Text);
        StalePicture();
    }
    TextPending = std::memcmp(Seen.Text, Shown.Text, sizeof Seen.Text) != 0;
    // The cursor only marks a place: it moves with the text and blinks on its own, so a
    // move alone makes nothing pending.
    uint8_t start = Vga.Crtc.Registers[0x0A], end = Vga.Crtc.Registers[0x0B];
    if (Seen.CursorRow != Vga.CursorRow || Seen.CursorColumn != Vga.CursorColumn ||
        Seen.CursorStart != start || Seen.CursorEnd != end) {
        Seen.CursorRow = Vga.CursorRow;
        Seen.CursorColumn = Vga.CursorColumn;
        Seen.CursorStart = start;
        Seen.CursorEnd = end;
        StalePicture();
    }
}

} // namespace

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
    if (first <= last) {
        MonitorWatchRows(planes, first, last - first + 1, 1, 0);
    }
}

void MonitorWatchRows(bool planes, uint32_t first, uint32_t width, uint32_t rows, uint32_t pitch) {
    const int b = planes ? 1 : 0;
    const uint32_t size = BufferSize[b];
    if (width == 0 || rows == 0 || first >= size) {
        return;
    }
    if (rows > 1 && pitch < 2 * width) {
        // Rows that meet, overlap or leave short gaps: one range. Any byte that differs from
        // the seen state is watched, so folding the gaps too changes nothing, and one long
        // range folds faster than many rows.
        const uint64_t last = first + static_cast<uint64_t>(rows - 1) * pitch + width - 1;
        width = static_cast<uint32_t>(last - first + 1 < size ? last - first + 1 : size);
        rows = 1;
    }
    if (rows > 1 && first + static_cast<uint64_t>(rows - 1) * pitch > size - 1) {
        rows = (size - 1 - first) / pitch + 1; // rows that start beyond the buffer are not there
    }
    Watch w = {first, width, rows, rows > 1 ? pitch : 0};
    if (static_cast<uint64_t>(w.First) + (w.Rows - 1) * static_cast<uint64_t>(w.Pitch) + w.Width >
        size) {
        if (rows > 1) {
            // The last row is cut at the end of the buffer: watch it on its own.
            --w.Rows;
            const uint32_t at = first + w.Rows * pitch;
            MonitorWatchRows(planes, at, size - at, 1, 0);
        } else {
            w.Width = size - first;
        }
    }
    if (w.Rows == 0) {
        return;
    }
    MemoryWatched = true;
    MonitorSettleWanted = true;
    AddWatch(Watched[b], w);
}

void MonitorWatchDac() {
    DacWatched = true;
    MonitorSettleWanted = true;
}

void MonitorWatchRegisters() {
    RegistersWatched = true;
    MonitorSettleWanted = true;
}

// The settle proper.
static void SettleChanges() {
    Settling = true;
    // Every settle leaves the seen geometry as the registers say; only a write can move it.
    const ScanGeometry g = RegistersWatched ? CurrentGeometry() : Seen.Geometry;
    RegistersWatched = false;
    const bool newGeometry = !(g == Seen.Geometry);
    bool wait = OverwritesPending(g), memoryFolded = false;
    if (!wait) {
        // Video memory first, checked as it is folded, so that a refresh it calls for still
        // shows the registers and colours of before. A new geometry comes first: with it
        // nothing was pending, so nothing can be overwritten.
        if (newGeometry) {
            SetGeometry(g);
        }
        bool check = MemoryPending && g.View != ScanGeometry::Text;
        memoryFolded = FoldMemory(check);
        wait = !memoryFolded;
    }
    if (wait) {
        HostAwaitRefresh();
    }
    Fold(g, newGeometry);
    if (!memoryFolded) {
        FoldMemory(false);
    }
    Settling = false;
}

void MonitorSettleNow() {
    if (Settling) {
        return; // the host's refresh reads the picture; it does not start a settle of its own
    }
    auto wanted = [] {
        return MemoryWatched || DacWatched || RegistersWatched ||
               Seen.Geometry.View == ScanGeometry::Text;
    };
    // With nothing watched, no register written and no text shown, nothing the picture
    // depends on can have changed since the last settle.
    if (wanted()) {
        SettleChanges();
    }
    MonitorSettleWanted = wanted();
}

bool MonitorPending() {
    return AnyPending();
}

void MonitorShown() {
    ++ShownCount;
    if (Seen.Geometry.View == ScanGeometry::Text && (ShownCount % 16) == 0) {
        StalePicture(); // the cursor or blinking text turns on or off
    }
    Shown.Geometry = Seen.Geometry;
    std::memcpy(Shown.Dac, Seen.Dac, sizeof Shown.Dac);
    std::memcpy(Shown.Text, Seen.Text, sizeof Shown.Text);
    for (int b = 0; b < Buffers; ++b) {
        for (const Range& r : Folded[b]) {
            std::memcpy(ShownBuffer(b) + r.First, SeenBuffer(b) + r.First, r.Last - r.First + 1);
        }
        Folded[b].clear();
    }
    MemoryPending = DacPending = TextPending = false;
}

void MonitorReset() {
    for (int e = 0; e < 256; ++e) {
        DacShownInText[e] = false;
    }
    for (uint8_t e : AttributePalette) {
        DacShownInText[e] = true;
    }
    for (int b = 0; b < Buffers; ++b) {
        Watched[b].clear();
        Folded[b].clear();
        std::memcpy(SeenBuffer(b), NowBuffer(b), BufferSize[b]);
        std::memcpy(ShownBuffer(b), NowBuffer(b), BufferSize[b]);
    }
    Settling = false;
    MemoryWatched = false;
    DacWatched = false;
    RegistersWatched = true;
    MonitorSettleWanted = true;
    ShownCount = 0;
    Seen.Geometry = CurrentGeometry();
    ComputeShownMasks(Seen.Geometry);
    std::memcpy(Seen.Dac, Vga.Dac, sizeof Seen.Dac);
    std::memcpy(Seen.Text, Vga.Text, sizeof Seen.Text);
    Seen.CursorRow = Vga.CursorRow;
    Seen.CursorColumn = Vga.CursorColumn;
    Seen.CursorStart = Vga.Crtc.Registers[0x0A];
    Seen.CursorEnd = Vga.Crtc.Registers[0x0B];
    Shown.Geometry = Seen.Geometry;
    std::memcpy(Shown.Dac, Seen.Dac, sizeof Shown.Dac);
    std::memcpy(Shown.Text, Seen.Text, sizeof Shown.Text);
    MemoryPending = DacPending = TextPending = false;
    StalePicture();
}
