// The planar blitter: the scaled blit into the four planes of the planar mode, as the
// mapping and the error-term walk of the linear one (display/blit.cpp) have it.
//
// The blit selects each column's plane through the map mask and writes the column's bytes.
// The adapter keeps the four planes' bytes at one address side by side, so the pixel of
// column x, row y is byte 320 y + x of its memory whatever plane it lies in, and a row of
// the rectangle is one run of bytes. All of the columns are one drawing operation for the
// monitor (the map mask writes between them settle nothing), so the order of the stores
// within the call cannot be seen: the blit stores row by row, each row as one run.
#include "display/blit.h"

#include <array>

#include "display/blit_steps.h"
#include "display/row_store.h"
#include "machine/vga.h"

// The four planes of the planar mode: rows 0..479 (400..479 are not shown).
const PlanarTargetRecord PlanarTarget = {{0, 319, 0, 479}, 0xA000};

static constexpr int32_t PlanarPitch = 80;           // bytes of one plane's row
static constexpr int32_t RowBytes = 4 * PlanarPitch; // a row of all four planes side by side
static constexpr uint16_t SequencerIndex = 0x3C4;
static constexpr uint16_t SequencerData = 0x3C5;
static constexpr uint8_t SequencerMapMask = 0x02;

// The map masks of columns 0, 1, 2, ... and one more: 11h rotated left by the column's x mod
// 4, for a row of 320 columns starting anywhere in the cycle.
static constexpr std::array<uint8_t, 3 + 320 + 1> MaskCycle = [] {
    std::array<uint8_t, 3 + 320 + 1> cycle{};
    for (size_t c = 0; c < cycle.size(); ++c) {
        cycle[c] = static_cast<uint8_t>(0x11 << (c & 3));
    }
    return cycle;
}();

// The rows of a blit that changed, from the first to the last.
struct ChangedRows {
    int32_t First = -1, Last = -1;
    void Add(int32_t row) {
        First = First < 0 ? row : First;
        Last = row;
    }
};

// H rows of N bytes from FROM, FROM_PITCH apart, stored at AT, RowBytes apart, by STORE (one
// of row_store.h's, for N): a rectangle of the source as it is, a glyph or a picture.
template <typename Store>
static void StoreStraightRows(Store store, uint8_t* at, const uint8_t* from, size_t fromPitch,
                              size_t n, int32_t h, ChangedRows& changed) {
    for (int32_t i = 0; i < h; ++i, at += RowBytes, from += fromPitch) {
        if (store.Store(at, from, n)) {
            changed.Add(i);
        }
    }
}

// Draws the visible rectangle B of a blit from SOURCE (SOURCE_WIDTH wide) into PLANES: row i
// shows source row ROWS[i] (FirstRow + i when ROWS is null), column k source column
// COLUMNS[k] (FirstColumn + k when COLUMNS is null). Reports the rows from the first to the
// last that changed.
static void DrawRows(const ClippedBlit& b, const uint8_t* source, int32_t sourceWidth,
                     const int32_t* rows, const int32_t* columns, uint8_t* planes) {
    const size_t width = static_cast<size_t>(b.W);
    uint8_t* at = planes + static_cast<size_t>(b.Y) * RowBytes + static_cast<size_t>(b.X);
    ChangedRows changed;
    if (!rows && !columns) {
        // The store is chosen once for all rows.
        const uint8_t* from = source + static_cast<size_t>(b.FirstRow) * sourceWidth +
                              static_cast<size_t>(b.FirstColumn);
        const size_t pitch = static_cast<size_t>(sourceWidth);
        WithRowStore(width, [&](auto store) {
            StoreStraightRows(store, at, from, pitch, width, b.H, changed);
        });
    } else {
        uint8_t line[320]; // a row of picked pixels
        for (int32_t i = 0; i < b.H; ++i, at += RowBytes) {
            const int32_t sourceRow = rows ? rows[i] : b.FirstRow + i;
            const uint8_t* row = source + static_cast<size_t>(sourceRow) * sourceWidth;
            const uint8_t* pixels = row + b.FirstColumn;
            if (columns) {
                // A row that repeats the one above shows the pixels picked for it.
                if (i == 0 || !rows || sourceRow != rows[i - 1]) {
                    for (size_t k = 0; k < width; ++k) {
                        line[k] = row[columns[k]];
                    }
                }
                pixels = line;
            }
            if (StoreRow(at, pixels, width)) {
                changed.Add(i);
            }
        }
    }
    if (changed.First >= 0) {
        PlanesChanged(static_cast<uint32_t>((b.Y + changed.First) * RowBytes + b.X), b.W,
                      static_cast<uint32_t>(changed.Last - changed.First + 1), RowBytes);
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
    const bool straight = DestWidth == SourceWidth;
    const bool rowsStraight = DestHeight == SourceHeight;
    if (!straight) {
        SourceSteps(b.FirstColumn, b.W, SourceWidth, DestWidth, columns);
    }
    if (!rowsStraight) {
        SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);
    }

    // The plane is chosen once per column: the mask 11h rotated by the column's x mod 4 has
    // one bit in each nibble, so after the rotation from plane 3 back to plane 0 the byte
    // address moves on by one. The W + 1 mask writes go out together; the columns' bytes are
    // stored where the masks they go with send them.
    const uint8_t* masks = MaskCycle.data() + (b.X & 3);
    PortOutByte(SequencerIndex, SequencerMapMask);
    PortOutBytes(SequencerData, masks, static_cast<uint32_t>(b.W) + 1);

    if (uint8_t* planes = PlanesToReport()) {
        DrawRows(b, Source, SourceWidth, rowsStraight ? nullptr : rows,
                 straight ? nullptr : columns, planes);
        return;
    }
    // No planes to write directly (chain-4 is on): CPU writes one by one, column by column.
    if (straight) {
        SourceSteps(b.FirstColumn, b.W, SourceWidth, DestWidth, columns);
    }
    if (rowsStraight) {
        SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);
    }
    for (int32_t c = 0; c < b.W; ++c) {
        const uint32_t top = static_cast<uint32_t>(b.Y * PlanarPitch + (b.X + c) / 4);
        for (int32_t i = 0; i < b.H; ++i) {
            VideoPoke(static_cast<uint16_t>(top + i * PlanarPitch),
                      Source[static_cast<size_t>(rows[i]) * SourceWidth + columns[c]]);
        }
    }
}
