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
    int64_t start = static_cast<int64_t>(first) * source;
    int32_t q = static_cast<int32_t>(start / dest);
    int32_t r = static_cast<int32_t>(start % dest);
    const int32_t wholeStep = source / dest;
    const int32_t restStep = source % dest;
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

void ScaleBlitLinear(int16_t X, int16_t Y, int16_t DestWidth, int16_t DestHeight,
                     int16_t SourceWidth, int16_t SourceHeight, const uint8_t* Source) {
    const ClipWindow& clip = LinearTarget.Clip;
    ClippedBlit b;
    if (!Clip(clip, X, Y, DestWidth, DestHeight, SourceWidth, SourceHeight, b)) {
        return;
    }
    constexpr int32_t MaxColumns = 320;
    constexpr int32_t MaxRows = 200;
    int32_t columns[MaxColumns];
    int32_t rows[MaxRows];
    SourceSteps(b.FirstColumn, b.W, SourceWidth, DestWidth, columns);
    SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);

    // Magnified rows are a few long runs; fill those rather than pick byte by byte.
    ColumnRun runs[MaxColumns];
    int32_t runCount = 0;
    for (int32_t c = 0; c < b.W; ++c) {
        if (runCount > 0 && runs[runCount - 1].SourceColumn == columns[c]) {
            ++runs[runCount - 1].Length;
        } else {
            runs[runCount++] = {static_cast<int16_t>(c), 1, columns[c]};
        }
    }
    const bool straight = DestWidth == SourceWidth; // every row a plain copy
    const bool useRuns = runCount * 8 <= b.W;

    const int32_t pitch = LinearTarget.Pitch;
    const uint32_t first = static_cast<uint32_t>(b.Y * pitch + b.X);
    const uint32_t last = static_cast<uint32_t>((b.Y + b.H - 1) * pitch + b.X + b.W - 1);
    uint8_t* memory = LinearWindow(first, last);
    uint8_t* row = memory + first;
    const size_t width = static_cast<size_t>(b.W);
    for (int32_t i = 0; i < b.H; ++i, row += pitch) {
        if (i > 0 && rows[i] == rows[i - 1]) {
            std::memcpy(row, row - pitch, width);
            continue;
        }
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

    // The plane is chosen once per column: the mask 11h rotated by the column's x mod 4 has
    // one bit in each nibble, so after the rotation from plane 3 back to plane 0 the byte
    // address moves on by one.
    uint8_t mask = static_cast<uint8_t>(0x11 << (b.X & 3));
    uint32_t top = static_cast<uint32_t>(b.Y * PlanarPitch + b.X / 4);
    const uint32_t span = static_cast<uint32_t>((b.H - 1) * PlanarPitch);
    PortOutByte(SequencerIndex, SequencerMapMask);
    PortOutByte(SequencerData, mask);
    for (int32_t c = 0; c < b.W; ++c) {
        const uint8_t* source = Source + columns[c];
        uint8_t* plane = PlaneWindow(top, top + span);
        if (plane != nullptr) {
            uint8_t* pixel = plane + top;
            for (int32_t i = 0; i < b.H; ++i, pixel += PlanarPitch) {
                *pixel = source[rows[i]];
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
