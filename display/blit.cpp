// The scaled blitters. Destination column X + j shows source column j * SourceWidth div
// DestWidth, row Y + i source row i * SourceHeight div DestHeight. The clipped part of a
// rectangle is skipped with one multiplication and one division per edge, so a picture
// magnified far beyond the screen costs only its visible pixels.
//
// The stepping is the error term's: along an axis the source position advances by
// Source div Dest per destination pixel, plus one whenever the remainder carries. Every row
// of a call shares the same column mapping, so it is worked out once per call; rows that
// repeat the row above are copied from it.
//
// Sizes come from the resource file, so nothing here trusts them: all arithmetic is 32 or 64
// bits wide (no 16-bit wrap-around), a source without rows or columns draws nothing, and a
// planar column is drawn whole whatever its height (the 8-bit row count of a real-mode loop
// would have limited it to 256 rows; only the 480-row window allows more).
#include "display/blit.h"

#include <algorithm>
#include <cstring>

#include "platform/vga.h"

// Linear frame buffer of the 320x200 and 320x100 modes: rows 0..199 (the 320x100 mode shows
// only rows 0..99; the rest is unshown memory).
const LinearTargetRecord LinearTarget = {{0, 319, 0, 199}, {0x0000, 0xA000}, 320};
// The four planes of the planar mode: rows 0..479 (400..479 are not shown).
const PlanarTargetRecord PlanarTarget = {{0, 319, 0, 479}, 0xA000};

static constexpr int32_t PlanarPitch = 80;
static constexpr uint16_t SequencerIndex = 0x3C4;
static constexpr uint16_t SequencerData = 0x3C5;
static constexpr uint8_t SequencerMapMask = 0x02;

// The visible part of one blit and where its first pixel comes from.
struct ClippedBlit {
    int32_t X, Y;        // top-left visible pixel
    int32_t W, H;        // visible columns and rows, each at least 1
    int32_t FirstColumn; // columns of the rectangle left of the window
    int32_t FirstRow;    // rows of the rectangle above the window
};

static bool Clip(const ClipWindow& clip, int32_t x, int32_t y, int32_t destWidth,
                 int32_t destHeight, int32_t sourceWidth, int32_t sourceHeight, ClippedBlit& out) {
    if (destWidth < 2 || destHeight < 2 || sourceWidth < 1 || sourceHeight < 1) {
        return false;
    }
    if (y > clip.YMax || y + destHeight - 1 < clip.YMin) {
        return false;
    }
    if (x > clip.XMax || x + destWidth - 1 < clip.XMin) {
        return false;
    }
    out.W = destWidth;
    out.H = destHeight;
    out.FirstColumn = 0;
    out.FirstRow = 0;
    if (clip.YMin - y >= 0) {
        out.FirstRow = clip.YMin - y;
        out.H -= out.FirstRow;
        y = clip.YMin;
    }
    if (y + out.H - 1 > clip.YMax) {
        out.H = clip.YMax - y + 1;
    }
    if (clip.XMin - x >= 0) {
        out.FirstColumn = clip.XMin - x;
        out.W -= out.FirstColumn;
        x = clip.XMin;
    }
    if (x + out.W - 1 > clip.XMax) {
        out.W = clip.XMax - x + 1;
    }
    out.X = x;
    out.Y = y;
    return true;
}

// MAP[k] := (first + k) * source div dest for k < COUNT: the error-term walk started at the
// first visible pixel. Results stay below SOURCE because first + k < dest.
static void SourceSteps(int32_t first, int32_t count, int32_t source, int32_t dest, int32_t* map) {
    // Divisions cost more than the rest of a glyph's setup: skip those with known results.
    int32_t q = 0, r = 0;
    if (first > 0) {
        const int64_t start = static_cast<int64_t>(first) * source;
        q = static_cast<int32_t>(start / dest);
        r = static_cast<int32_t>(start % dest);
    }
    int32_t wholeStep = 0, restStep = source;
    if (source >= dest) {
        wholeStep = source == dest ? 1 : source / dest;
        restStep = source == dest ? 0 : source % dest;
    }
    for (int32_t k = 0; k < count; ++k) {
        map[k] = q;
        q += wholeStep;
        r += restStep;
        if (r >= dest) {
            r -= dest;
            ++q;
        }
    }
}

// A stretch of destination columns that all show one source column.
struct ColumnRun {
    int16_t Start, Length;
    int32_t SourceColumn;
};

// The columns FIRST..FIRST+COUNT-1 of the rectangle as runs showing one source column each.
// Source column s covers the destination columns j with j * source div dest = s, that is
// from ceil(s * dest / source) up to ceil((s + 1) * dest / source) - 1.
static int32_t SourceRuns(int32_t first, int32_t count, int32_t source, int32_t dest,
                          ColumnRun* runs) {
    const int64_t end = static_cast<int64_t>(first) + count;
    const int64_t firstColumn = static_cast<int64_t>(first) * source / dest;
    const int64_t lastColumn = (end - 1) * source / dest;
    int32_t n = 0;
    for (int64_t s = firstColumn; s <= lastColumn; ++s) {
        const int64_t from = std::max<int64_t>(first, (s * dest + source - 1) / source);
        const int64_t to = std::min<int64_t>(end, ((s + 1) * dest + source - 1) / source);
        if (to > from) {
            runs[n++] = {static_cast<int16_t>(from - first), static_cast<int16_t>(to - from),
                         static_cast<int32_t>(s)};
        }
    }
    return n;
}

void ScaleBlitLinear(int16_t X, int16_t Y, int16_t DestWidth, int16_t DestHeight,
                     int16_t SourceWidth, int16_t SourceHeight, const uint8_t* Source) {
    const ClipWindow& clip = LinearTarget.Clip;
    ClippedBlit b;
    if (!Clip(clip, X, Y, DestWidth, DestHeight, SourceWidth, SourceHeight, b)) {
        return;
    }
    constexpr int32_t MaxColumns = 320;
    constexpr int32_t MaxRows = 200;
    int32_t rows[MaxRows];
    SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);

    // Three ways to make a row: a plain copy (same width); for a bitmap magnified eight
    // times or more, one fill per source column; otherwise one pick per pixel.
    const bool straight = DestWidth == SourceWidth;
    const bool useRuns = !straight && DestWidth >= 8 * SourceWidth;
    int32_t columns[MaxColumns];
    ColumnRun runs[MaxColumns];
    int32_t runCount = 0;
    if (useRuns) {
        runCount = SourceRuns(b.FirstColumn, b.W, SourceWidth, DestWidth, runs);
    } else if (!straight) {
        SourceSteps(b.FirstColumn, b.W, SourceWidth, DestWidth, columns);
    } else {
        columns[0] = b.FirstColumn;
    }

    const int32_t pitch = LinearTarget.Pitch;
    const uint32_t first = static_cast<uint32_t>(b.Y * pitch + b.X);
    const uint32_t last = static_cast<uint32_t>((b.Y + b.H - 1) * pitch + b.X + b.W - 1);
    uint8_t* memory = LinearWindow(first, last);
    if (straight && b.W == pitch && SourceWidth == pitch && DestHeight == SourceHeight) {
        // Whole rows from a bitmap as wide as the screen: one block.
        std::memcpy(memory + first, Source + static_cast<size_t>(rows[0]) * SourceWidth,
                    static_cast<size_t>(b.W) * b.H);
        return;
    }
    const size_t width = static_cast<size_t>(b.W);
    for (int32_t i = 0; i < b.H;) {
        // Rows i..end-1 all show one source row: draw the first, copy it to the others.
        int32_t end = i + 1;
        while (end < b.H && rows[end] == rows[i]) {
            ++end;
        }
        uint8_t* row = memory + first + static_cast<size_t>(i) * pitch;
        const uint8_t* source = Source + static_cast<size_t>(rows[i]) * SourceWidth;
        if (straight) {
            std::memcpy(row, source + columns[0], width);
        } else if (useRuns) {
            for (int32_t k = 0; k < runCount; ++k) {
                std::memset(row + runs[k].Start, source[runs[k].SourceColumn],
                            static_cast<size_t>(runs[k].Length));
            }
        } else {
            for (int32_t c = 0; c < b.W; ++c) {
                row[c] = source[columns[c]];
            }
        }
        const int32_t repeats = end - i;
        if (b.W == pitch) {
            // Full rows lie back to back: copy 1, 2, 4, ... rows at a time.
            for (int32_t done = 1; done < repeats;) {
                const int32_t chunk = done < repeats - done ? done : repeats - done;
                std::memcpy(row + static_cast<size_t>(done) * pitch, row,
                            static_cast<size_t>(chunk) * pitch);
                done += chunk;
            }
        } else {
            for (int32_t k = 1; k < repeats; ++k) {
                std::memcpy(row + static_cast<size_t>(k) * pitch, row, width);
            }
        }
        i = end;
    }
}

void ScaleBlitPlanar(int16_t X, int16_t Y, int16_t DestWidth, int16_t DestHeight,
                     int16_t SourceWidth, int16_t SourceHeight, const uint8_t* Source) {
    const ClipWindow& clip = PlanarTarget.Clip;
    ClippedBlit b;
    if (!Clip(clip, X, Y, DestWidth, DestHeight, SourceWidth, SourceHeight, b)) {
        return;
    }
    constexpr int32_t MaxColumns = 320;
    constexpr int32_t MaxRows = 480;
    int32_t columns[MaxColumns];
    int32_t rows[MaxRows];
    SourceSteps(b.FirstColumn, b.W, SourceWidth, DestWidth, columns);
    SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);
    for (int32_t i = 0; i < b.H; ++i) {
        rows[i] *= SourceWidth; // byte offset of the row's first pixel
    }
    const bool oneToOne = DestHeight == SourceHeight; // rows step through the source one by one

    // The plane is chosen once per column: the mask 11h rotated by the column's x mod 4 has
    // one bit in each nibble, so after the rotation from plane 3 back to plane 0 the byte
    // address moves on by one.
    uint8_t mask = static_cast<uint8_t>(0x11 << (b.X & 3));
    uint32_t top = static_cast<uint32_t>(b.Y * PlanarPitch + b.X / 4);
    const uint32_t span = static_cast<uint32_t>((b.H - 1) * PlanarPitch);
    PortOutByte(SequencerIndex, SequencerMapMask);
    PortOutByte(SequencerData, mask);
    for (int32_t c = 0; c < b.W; ++c) {
        const uint8_t* __restrict source = Source + columns[c];
        uint8_t* plane = PlaneWindow(top, top + span);
        if (plane != nullptr) {
            uint8_t* __restrict pixel = plane + top;
            if (oneToOne) {
                const uint8_t* __restrict from = source + rows[0];
                for (int32_t i = 0; i < b.H; ++i, pixel += PlanarPitch, from += SourceWidth) {
                    *pixel = *from;
                }
            } else {
                const int32_t* __restrict offsets = rows;
                for (int32_t i = 0; i < b.H; ++i, pixel += PlanarPitch) {
                    *pixel = source[offsets[i]];
                }
            }
        } else {
            for (int32_t i = 0; i < b.H; ++i) {
                VideoPoke(static_cast<uint16_t>(top + i * PlanarPitch), source[rows[i]]);
            }
        }
        const bool wraps = (mask & 0x80) != 0;
        mask = static_cast<uint8_t>(mask << 1 | mask >> 7);
        if (wraps) {
            ++top;
        }
        PortOutByte(SequencerData, mask);
    }
}
