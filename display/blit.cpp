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

#include "display/blit_steps.h"
#include "display/row_store.h"
#include "machine/vga.h"

// Linear frame buffer of the 320x200 and 320x100 modes: rows 0..199 (the 320x100 mode shows
// only rows 0..99; the rest is unshown memory).
const LinearTargetRecord LinearTarget = {{0, 319, 0, 199}, {0x0000, 0xA000}, 320};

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

// DEST[0..N-1] := VALUE, N at least 1: the runs of a magnified bitmap, mostly a few words
// long, stored in place rather than through a call.
static inline void Fill(uint8_t* dest, uint8_t value, size_t n) {
    if (n < 8) {
        std::memset(dest, value, n);
        return;
    }
    const uint64_t word = value * 0x0101010101010101ull;
    if (n < 16) {
        StoreAs(dest, word);
        StoreAs(dest + n - 8, word);
        return;
    }
    const WordPair chunk = {word, word};
    for (size_t k = 0; k + 16 < n; k += 16) {
        StoreAs(dest + k, chunk);
    }
    StoreAs(dest + n - 16, chunk);
}

void ScaleBlitLinear(int16_t X, int16_t Y, int16_t DestWidth, int16_t DestHeight,
                     int16_t SourceWidth, int16_t SourceHeight, const uint8_t* Source) {
    const ClipWindow& clip = LinearTarget.Clip;
    ClippedBlit b;
    if (!Clip(clip, X, Y, DestWidth, DestHeight, SourceWidth, SourceHeight, b)) {
        return;
    }
    const int32_t pitch = LinearTarget.Pitch;
    const uint32_t first = static_cast<uint32_t>(b.Y * pitch + b.X);
    const uint32_t last = static_cast<uint32_t>((b.Y + b.H - 1) * pitch + b.X + b.W - 1);
    if (DestWidth == SourceWidth && b.W == pitch && SourceWidth == pitch &&
        DestHeight == SourceHeight) {
        // Whole rows from a bitmap as wide as the screen, unscaled: one block, stored and
        // reported only when it differs from what is there (a picture shown again).
        uint8_t* memory = LinearToReport();
        if (StoreRow(memory + first, Source + static_cast<size_t>(b.FirstRow) * SourceWidth,
                     static_cast<size_t>(b.W) * b.H)) {
            LinearChanged(first, last);
        }
        return;
    }
    constexpr int32_t MaxColumns = 320;
    constexpr int32_t MaxRows = 200;
    int32_t rows[MaxRows];
    SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);

    // Three ways to make a row: a plain copy (same width); for a bitmap magnified two times
    // or more, one fill per source column; otherwise one pick per pixel.
    const bool straight = DestWidth == SourceWidth;
    const bool useRuns = !straight && DestWidth >= 2 * SourceWidth;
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

    uint8_t* memory = LinearWindow(first, last);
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
            // A run of eight or fewer is one word: the bytes it writes past the run belong to
            // the runs after it, which are written later, as long as the word ends in the row.
            uint8_t* const rowEnd = row + width;
            for (int32_t k = 0; k < runCount; ++k) {
                uint8_t* at = row + runs[k].Start;
                const uint8_t value = source[runs[k].SourceColumn];
                if (runs[k].Length <= 8 && rowEnd - at >= 8) {
                    const uint64_t word = value * 0x0101010101010101ull;
                    std::memcpy(at, &word, 8);
                } else {
                    Fill(at, value, static_cast<size_t>(runs[k].Length));
                }
            }
        } else {
            // Eight picks make one word: one store instead of eight.
            int32_t c = 0;
            for (; c + 8 <= b.W; c += 8) {
                const int32_t* at = columns + c;
                auto pick = [&](int k) { return static_cast<uint64_t>(source[at[k]]) << (8 * k); };
                const uint64_t word =
                    pick(0) | pick(1) | pick(2) | pick(3) | pick(4) | pick(5) | pick(6) | pick(7);
                std::memcpy(row + c, &word, 8);
            }
            for (; c < b.W; ++c) {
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
