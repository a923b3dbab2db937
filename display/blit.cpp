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
#include <array>
#include <bit>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    if (source == dest) {
        for (int32_t k = 0; k < count; ++k) {
            map[k] = first + k;
        }
        return;
    }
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
    const int32_t pitch = LinearTarget.Pitch;
    const uint32_t first = static_cast<uint32_t>(b.Y * pitch + b.X);
    const uint32_t last = static_cast<uint32_t>((b.Y + b.H - 1) * pitch + b.X + b.W - 1);
    if (DestWidth == SourceWidth && b.W == pitch && SourceWidth == pitch &&
        DestHeight == SourceHeight) {
        // Whole rows from a bitmap as wide as the screen, unscaled: one block.
        uint8_t* memory = LinearWindow(first, last);
        std::memcpy(memory + first, Source + static_cast<size_t>(b.FirstRow) * SourceWidth,
                    static_cast<size_t>(b.W) * b.H);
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
                    std::memset(at, value, static_cast<size_t>(runs[k].Length));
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

// The planar blit stores its pixels plane row by plane row, not column by column as it
// selects the planes: all of its columns are one drawing operation for the monitor (the map
// mask writes and plane requests between them settle nothing), so the order of the stores
// within the call cannot be seen. In a plane row the bytes lie side by side, byte g of plane
// q showing column 4g + q, so a row of the source is split into the four planes at once.

using Lanes = uint64_t __attribute__((vector_size(16))); // two words, one per lane

constexpr uint64_t LowHalves = 0x00000000FFFFFFFFull;
constexpr uint64_t EvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t EvenPairs = 0x0000FFFF0000FFFFull;

// Q0..Q3 hold eight groups of four pixels (groups 0,1 / 2,3 / 4,5 / 6,7; per lane for Lanes);
// PLANE[q] receives pixel q of the eight groups in order. Two 4x4 byte transposes at once: the
// groups are paired by halves (0 with 4, 1 with 5, ...), then bytes and byte pairs interleaved.
template <typename T> static inline void SplitGroups(T q0, T q1, T q2, T q3, T* plane) {
    const T a = (q0 & LowHalves) | (q2 << 32), b = (q0 >> 32) | (q2 & ~LowHalves);
    const T c = (q1 & LowHalves) | (q3 << 32), d = (q1 >> 32) | (q3 & ~LowHalves);
    const T evenAB = (a & EvenBytes) | ((b & EvenBytes) << 8); // pixels 0 and 2
    const T oddAB = ((a >> 8) & EvenBytes) | (b & ~EvenBytes); // pixels 1 and 3
    const T evenCD = (c & EvenBytes) | ((d & EvenBytes) << 8);
    const T oddCD = ((c >> 8) & EvenBytes) | (d & ~EvenBytes);
    plane[0] = (evenAB & EvenPairs) | ((evenCD & EvenPairs) << 16);
    plane[1] = (oddAB & EvenPairs) | ((oddCD & EvenPairs) << 16);
    plane[2] = ((evenAB >> 16) & EvenPairs) | (evenCD & ~EvenPairs);
    plane[3] = ((oddAB >> 16) & EvenPairs) | (oddCD & ~EvenPairs);
}

static_assert(std::endian::native == std::endian::little, "pixel groups are read as words");

static inline uint64_t LoadWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// DEST[0..N-1] := the low N bytes of WORD (N below 8).
static inline void StoreLow(uint8_t* dest, uint64_t word, int32_t n) {
    if (n == 3) { // a glyph's three bytes in each plane
        const uint16_t two = static_cast<uint16_t>(word);
        std::memcpy(dest, &two, 2);
        dest[2] = static_cast<uint8_t>(word >> 16);
        return;
    }
    if (n & 4) {
        const uint32_t four = static_cast<uint32_t>(word);
        std::memcpy(dest, &four, 4);
        dest += 4;
        word >>= 32;
    }
    if (n & 2) {
        const uint16_t two = static_cast<uint16_t>(word);
        std::memcpy(dest, &two, 2);
        dest += 2;
        word >>= 16;
    }
    if (n & 1) {
        *dest = static_cast<uint8_t>(word);
    }
}

// Splits GROUPS (below 16) groups of four pixels from PIXELS into the planes from byte AT on:
// PLANES[q][AT + g] := PIXELS[4g + q].
// Bytes from PIXELS up to LIMIT may be read (beyond the groups, to fill a last word). A row
// that does not divide into whole words ends with a word that overlaps the one before: its
// bytes are stored twice, with the same values.
static void SplitRow(const uint8_t* pixels, int32_t groups, uint8_t* const planes[4], size_t at,
                     const uint8_t* limit) {
    // Plain pointers: stores through them cannot then change where they point.
    uint8_t *const d0 = planes[0] + at, *const d1 = planes[1] + at, *const d2 = planes[2] + at,
                   *const d3 = planes[3] + at;
    if (groups <= 4) {
        // A glyph's row: four groups or fewer, split from two words.
        const uint8_t* p = pixels;
        uint8_t padded[16] = {};
        if (limit - pixels < 16) {
            std::memcpy(padded, pixels, static_cast<size_t>(4 * groups));
            p = padded;
        }
        uint64_t plane[4];
        SplitGroups(LoadWord(p), LoadWord(p + 8), uint64_t{0}, uint64_t{0}, plane);
        StoreLow(d0, plane[0], groups);
        StoreLow(d1, plane[1], groups);
        StoreLow(d2, plane[2], groups);
        StoreLow(d3, plane[3], groups);
        return;
    }
    const uint8_t* s = pixels;
    uint8_t padded[32] = {};
    if (groups < 8 && limit - s < 32) {
        std::memcpy(padded, s, static_cast<size_t>(4 * groups));
        s = padded;
    }
    for (int32_t next = 0; next < groups; next += 8) {
        const int32_t g = groups >= 8 ? std::min(next, groups - 8) : 0;
        const uint8_t* p = s + 4 * g;
        uint64_t plane[4];
        SplitGroups(LoadWord(p), LoadWord(p + 8), LoadWord(p + 16), LoadWord(p + 24), plane);
        if (groups >= 8) {
            std::memcpy(d0 + g, &plane[0], 8);
            std::memcpy(d1 + g, &plane[1], 8);
            std::memcpy(d2 + g, &plane[2], 8);
            std::memcpy(d3 + g, &plane[3], 8);
        } else {
            StoreLow(d0, plane[0], groups);
            StoreLow(d1, plane[1], groups);
            StoreLow(d2, plane[2], groups);
            StoreLow(d3, plane[3], groups);
        }
    }
}

// The map masks of columns 0, 1, 2, ... and one more: 11h rotated left by the column's x mod
// 4, for a row of 320 columns starting anywhere in the cycle.
static constexpr std::array<uint8_t, 3 + 320 + 1> MaskCycle = [] {
    std::array<uint8_t, 3 + 320 + 1> cycle{};
    for (size_t c = 0; c < cycle.size(); ++c) {
        cycle[c] = static_cast<uint8_t>(0x11 << (c & 3));
    }
    return cycle;
}();

// The visible rectangle of a planar blit and the source pixel of each of its columns and rows.
struct PlanarRect {
    int32_t X, Y, W, H;
    const int32_t* Columns; // source column of each of the W columns (the first if Straight)
    const int32_t* Rows;    // source row of each of the H rows
    bool Straight;          // Columns[k] = Columns[0] + k
    bool RowsStraight;      // Rows[i] = Rows[0] + i
};

// The bytes of each plane in one row of a planar rectangle: COUNT[q] from FIRST[q] on.
struct PlaneBytes {
    int32_t First[4], Count[4];
};

static void PlanarBytes(const PlanarRect& r, PlaneBytes& bytes) {
    const int32_t last = r.X + r.W - 1;
    for (int q = 0; q < 4; ++q) {
        const int32_t from = r.X + ((q - r.X) & 3), to = last - ((last - q) & 3);
        bytes.First[q] = from >> 2;
        bytes.Count[q] = from <= to ? (to - from) / 4 + 1 : 0;
    }
}

// DEST[0..N-1] := the low N bytes of WORD, N from 1 to 4, stored as a whole word with the
// bytes after them written back as they were: one store whatever N. Returns the bits that
// changed.
template <int N> static inline uint64_t StoreGroups(uint8_t* dest, uint64_t word) {
    constexpr uint64_t Bytes = (1ull << (8 * N)) - 1;
    const uint64_t before = LoadWord(dest);
    const uint64_t merged = (before & ~Bytes) | (word & Bytes);
    std::memcpy(dest, &merged, 8);
    return before ^ merged;
}

// The N groups of four pixels at P (N from 1 to 4, nothing read past them) split into the
// planes: plane q's N bytes in the low bytes of the low (q even) or high (q odd) half of
// PLANES01 (planes 0 and 1) or PLANES23 (planes 2 and 3).
template <int N>
static inline void SplitGroupRow(const uint8_t* p, uint64_t& planes01, uint64_t& planes23) {
#if defined(__SSE2__)
    // The row's 4N bytes as one register, then a 4x4 byte transpose in two rounds: bytes
    // 0..7 interleaved with 8..15 twice take pixel 4g + q to byte 4q + g.
    __m128i v;
    if constexpr (N == 1) {
        uint32_t four;
        std::memcpy(&four, p, 4);
        v = _mm_cvtsi32_si128(static_cast<int>(four));
    } else if constexpr (N == 4) {
        v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else {
        v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        if constexpr (N == 3) {
            uint32_t four;
            std::memcpy(&four, p + 8, 4);
            v = _mm_unpacklo_epi64(v, _mm_cvtsi32_si128(static_cast<int>(four)));
        }
    }
    v = _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));
    v = _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));
    planes01 = static_cast<uint64_t>(_mm_cvtsi128_si64(v));
    planes23 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
#else
    uint64_t low, high = 0;
    if constexpr (N == 1) {
        uint32_t four;
        std::memcpy(&four, p, 4);
        low = four;
    } else {
        low = LoadWord(p);
        if constexpr (N > 2) {
            // The word that ends with the row's last pixel, moved down to its groups.
            high = LoadWord(p + 4 * N - 8) >> (8 * (16 - 4 * N));
        }
    }
    uint64_t plane[4];
    SplitGroups(low, high, uint64_t{0}, uint64_t{0}, plane);
    planes01 = plane[0] | plane[1] << 32;
    planes23 = plane[2] | plane[3] << 32;
#endif
}

// Is R a straight rectangle of one to four whole groups a row that starts a group (a glyph:
// three), whose last row's eight bytes from its place lie inside the planes?
static bool NarrowRows(const PlanarRect& r) {
    const size_t end = static_cast<size_t>(r.Y + r.H - 1) * PlanarPitch + (r.X >> 2) + 8;
    return r.Straight && (r.X & 3) == 0 && (r.W & 3) == 0 && r.W <= 16 && end <= 65536;
}

// Draws a rectangle of NarrowRows' shape with N groups a row: each row split from two words
// read within the row, N bytes a plane at the row's place (StoreGroups reads and rewrites the
// eight bytes from there). The monitor hears of the planes where something changed.
template <int N, bool RowsStraight>
static void DrawGroupRows(const PlanarRect& r, const uint8_t* source, int32_t sourceWidth,
                          uint8_t* const planes[4]) {
    const size_t at = static_cast<size_t>(r.Y) * PlanarPitch + (r.X >> 2);
    uint8_t *d0 = planes[0] + at, *d1 = planes[1] + at, *d2 = planes[2] + at, *d3 = planes[3] + at;
    const uint8_t* from = source + r.Columns[0];
    // The changed bits of planes 0 and 1 (2 and 3) side by side: a plane changes only in its
    // N low bytes, so two share a word and the loop keeps its sums in registers.
    uint64_t changed01 = 0, changed23 = 0;
    for (int32_t i = 0; i < r.H; ++i) {
        uint64_t planes01, planes23;
        // Where the source rows follow one another, no look at the table.
        const int32_t row = RowsStraight ? r.Rows[0] + i : r.Rows[i];
        SplitGroupRow<N>(from + static_cast<size_t>(row) * sourceWidth, planes01, planes23);
        changed01 |= StoreGroups<N>(d0, planes01) | StoreGroups<N>(d1, planes01 >> 32) << 32;
        changed23 |= StoreGroups<N>(d2, planes23) | StoreGroups<N>(d3, planes23 >> 32) << 32;
        d0 += PlanarPitch;
        d1 += PlanarPitch;
        d2 += PlanarPitch;
        d3 += PlanarPitch;
    }
    const uint64_t changed[4] = {changed01 & 0xFFFFFFFF, changed01 >> 32, changed23 & 0xFFFFFFFF,
                                 changed23 >> 32};
    for (int q = 0; q < 4; ++q) {
        if (changed[q] != 0) {
            PlaneRowsChanged(q, static_cast<uint32_t>(at), N, static_cast<uint32_t>(r.H),
                             PlanarPitch);
        }
    }
}

// Draws R, of NarrowRows' shape, into PLANES.
template <bool RowsStraight>
static void DrawNarrowRows(const PlanarRect& r, const uint8_t* source, int32_t sourceWidth,
                           uint8_t* const planes[4]) {
    switch (r.W >> 2) {
    case 1:
        DrawGroupRows<1, RowsStraight>(r, source, sourceWidth, planes);
        break;
    case 2:
        DrawGroupRows<2, RowsStraight>(r, source, sourceWidth, planes);
        break;
    case 3:
        DrawGroupRows<3, RowsStraight>(r, source, sourceWidth, planes);
        break;
    default:
        DrawGroupRows<4, RowsStraight>(r, source, sourceWidth, planes);
        break;
    }
}

static inline Lanes LoadLanes(const uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, 16);
    return v;
}

static inline void StoreLanes(uint8_t* p, Lanes v) {
    std::memcpy(p, &v, 16);
}

// Sixteen groups of four pixels from P into the planes: byte g of PLANE[q] := P[4g + q].
static inline void SplitSixteen(const uint8_t* p, Lanes* plane) {
#if defined(__SSE2__)
    // Two rounds of packing the low and the high bytes of words apart: pixels 0, 2 and 1, 3
    // of every group, then each pixel of those pairs. The packs and the masks and shifts that
    // feed them run on different execution units, where rounds of byte interleaving would all
    // wait for the shuffle unit, each round for the one before.
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i a3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    const __m128i e01 = _mm_packus_epi16(_mm_and_si128(a0, low), _mm_and_si128(a1, low));
    const __m128i o01 = _mm_packus_epi16(_mm_srli_epi16(a0, 8), _mm_srli_epi16(a1, 8));
    const __m128i e23 = _mm_packus_epi16(_mm_and_si128(a2, low), _mm_and_si128(a3, low));
    const __m128i o23 = _mm_packus_epi16(_mm_srli_epi16(a2, 8), _mm_srli_epi16(a3, 8));
    plane[0] =
        std::bit_cast<Lanes>(_mm_packus_epi16(_mm_and_si128(e01, low), _mm_and_si128(e23, low)));
    plane[1] =
        std::bit_cast<Lanes>(_mm_packus_epi16(_mm_and_si128(o01, low), _mm_and_si128(o23, low)));
    plane[2] =
        std::bit_cast<Lanes>(_mm_packus_epi16(_mm_srli_epi16(e01, 8), _mm_srli_epi16(e23, 8)));
    plane[3] =
        std::bit_cast<Lanes>(_mm_packus_epi16(_mm_srli_epi16(o01, 8), _mm_srli_epi16(o23, 8)));
#else
    SplitGroups(Lanes{LoadWord(p), LoadWord(p + 32)}, Lanes{LoadWord(p + 8), LoadWord(p + 40)},
                Lanes{LoadWord(p + 16), LoadWord(p + 48)},
                Lanes{LoadWord(p + 24), LoadWord(p + 56)}, plane);
#endif
}

// Does R cover 16 groups or more a row, counting the first and the last in part?
static bool WideRows(const PlanarRect& r) {
    return ((r.X + r.W - 1) >> 2) - (r.X >> 2) >= 15;
}

// The four planes' pieces at E[q] + G := V[q] (only where DRAWN[q] has FFh, when given; as
// they were elsewhere); C[q] |= the bits that changed. All four are read before any is
// written: the same byte of two planes lies a multiple of 64 KiB apart, and a load whose
// address matches an earlier store's in its low bits waits for that store as if it were to
// the same byte.
static inline void PutFour(uint8_t* const* e, size_t g, const Lanes* v, const Lanes* drawn,
                           Lanes* c) {
    const Lanes o0 = LoadLanes(e[0] + g), o1 = LoadLanes(e[1] + g), o2 = LoadLanes(e[2] + g),
                o3 = LoadLanes(e[3] + g);
    Lanes n0 = v[0], n1 = v[1], n2 = v[2], n3 = v[3];
    if (drawn) {
        n0 = o0 ^ ((n0 ^ o0) & drawn[0]);
        n1 = o1 ^ ((n1 ^ o1) & drawn[1]);
        n2 = o2 ^ ((n2 ^ o2) & drawn[2]);
        n3 = o3 ^ ((n3 ^ o3) & drawn[3]);
    }
    StoreLanes(e[0] + g, n0);
    StoreLanes(e[1] + g, n1);
    StoreLanes(e[2] + g, n2);
    StoreLanes(e[3] + g, n3);
    c[0] |= n0 ^ o0;
    c[1] |= n1 ^ o1;
    c[2] |= n2 ^ o2;
    c[3] |= n3 ^ o3;
}

// Any bit set?
static inline bool Any(Lanes v) {
    return (v[0] | v[1]) != 0;
}

// Draws R, of WideRows' shape, into PLANES; SOURCE holds SOURCE_SIZE bytes. Each row is split
// sixteen groups at a time into pieces of the planes that start on a multiple of 16 bytes (a
// row is 80 bytes, so a piece lies in one cache line and no store is split in two). In the
// first and the last piece, the bytes of columns outside the rectangle are written back as
// they were, so no pixel needs a store of its own. Every piece is compared with what it
// overwrites, and the monitor hears of the rows of each plane from the first to the last
// that changed: a picture drawn again over itself costs it nothing.
static void DrawWideRows(const PlanarRect& r, const uint8_t* source, int32_t sourceWidth,
                         size_t sourceSize, uint8_t* const planes[4]) {
    const int32_t last = r.X + r.W - 1;
    const int32_t from = (r.X >> 2) & ~15; // the group the first piece starts with
    const int32_t pieces = ((last >> 2) - from) / 16 + 1;
    const size_t lastPiece = 16 * static_cast<size_t>(pieces - 1);
    // FFh for the bytes of the first and the last piece whose column is inside. (With one
    // piece, both are the same.)
    uint8_t drawnBytes[2][4][16];
    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < 16; ++k) {
            const int32_t first = 4 * (from + k) + q;
            const int32_t final = first + 4 * static_cast<int32_t>(lastPiece);
            drawnBytes[0][q][k] = first >= r.X && first <= last ? 0xFF : 0;
            drawnBytes[1][q][k] = final >= r.X && final <= last ? 0xFF : 0;
        }
    }
    Lanes drawnFirst[4], drawnLast[4];
    for (int q = 0; q < 4; ++q) {
        drawnFirst[q] = LoadLanes(drawnBytes[0][q]);
        drawnLast[q] = LoadLanes(drawnBytes[1][q]);
    }
    // Rows of the picture mostly end at the right edge of the screen, a piece's end.
    const bool lastWhole = (last & 63) == 63;
    // The pixels of the pieces' groups in a row, from pixel 4 * FROM on: in the source, or
    // picked, or copied from a row too near the source's ends to be read whole in place.
    const size_t lead = static_cast<size_t>(r.X - 4 * from);
    const size_t span = 64 * static_cast<size_t>(pieces);
    uint8_t line[320] = {};
    const uint8_t* p = line;
    // What changed is looked at once per eight rows: the rows reported may reach up to seven
    // rows further each way than the change, inside the rectangle.
    int32_t changedFirst[4] = {r.H, r.H, r.H, r.H}, changedLast[4] = {-1, -1, -1, -1};
    Lanes c[4] = {};
    for (int32_t i = 0; i < r.H; ++i) {
        // A row that repeats the one above is split again from the same pixels: that costs
        // about as much as copying the row above, and it finds out what changed.
        if (i == 0 || r.Rows[i] != r.Rows[i - 1]) {
            const size_t rowStart = static_cast<size_t>(r.Rows[i]) * sourceWidth;
            if (!r.Straight) {
                const uint8_t* row = source + rowStart;
                for (int32_t k = 0; k < r.W; ++k) {
                    line[lead + k] = row[r.Columns[k]];
                }
                p = line;
            } else if (const size_t at = rowStart + r.Columns[0];
                       at >= lead && at - lead + span <= sourceSize) {
                p = source + at - lead;
            } else {
                std::memcpy(line + lead, source + at, static_cast<size_t>(r.W));
                p = line;
            }
        }
        const size_t at = static_cast<size_t>(r.Y + i) * PlanarPitch + from;
        uint8_t* const e[4] = {planes[0] + at, planes[1] + at, planes[2] + at, planes[3] + at};
        Lanes v[4];
        SplitSixteen(p, v);
        PutFour(e, 0, v, drawnFirst, c);
        size_t g = 16;
        for (; g < lastPiece; g += 16) {
            SplitSixteen(p + 4 * g, v);
            PutFour(e, g, v, nullptr, c);
        }
        if (lastPiece > 0) {
            SplitSixteen(p + 4 * g, v);
            PutFour(e, g, v, lastWhole ? nullptr : drawnLast, c);
        }
        if ((i & 7) == 7 || i == r.H - 1) {
            if (Any(c[0] | c[1] | c[2] | c[3])) {
                for (int q = 0; q < 4; ++q) {
                    if (Any(c[q])) {
                        changedFirst[q] = std::min(changedFirst[q], i & ~7);
                        changedLast[q] = i;
                    }
                    c[q] = Lanes{0, 0};
                }
            }
        }
    }
    PlaneBytes bytes;
    PlanarBytes(r, bytes);
    for (int q = 0; q < 4; ++q) {
        if (changedLast[q] >= 0) {
            PlaneRowsChanged(
                q, static_cast<uint32_t>((r.Y + changedFirst[q]) * PlanarPitch + bytes.First[q]),
                static_cast<uint32_t>(bytes.Count[q]),
                static_cast<uint32_t>(changedLast[q] - changedFirst[q] + 1), PlanarPitch);
        }
    }
}

// Draws R into PLANES (plane x mod 4 of column x; BYTES says where in a row); SOURCE holds
// SOURCE_SIZE bytes.
static void DrawPlanes(const PlanarRect& r, const PlaneBytes& bytes, const uint8_t* source,
                       int32_t sourceWidth, size_t sourceSize, uint8_t* const planes[4]) {
    const int32_t last = r.X + r.W - 1;
    // Groups whose four pixels all lie inside; the pixels left and right of them one by one.
    const int32_t wholeFrom = (r.X + 3) >> 2, wholeTo = (last + 1) >> 2;
    const int32_t headLast = std::min(last, 4 * wholeFrom - 1);
    const int32_t tailFirst = 4 * std::max(wholeFrom, wholeTo);
    const int32_t* firstByte = bytes.First;
    const int32_t* counts = bytes.Count;
    uint8_t line[320 + 32]; // a row of picked pixels, with room to read a last word
    for (int32_t i = 0; i < r.H; ++i) {
        const size_t rowByte = static_cast<size_t>(r.Y + i) * PlanarPitch;
        if (i > 0 && r.Rows[i] == r.Rows[i - 1]) {
            for (int q = 0; q < 4; ++q) {
                if (counts[q] > 0) {
                    uint8_t* to = planes[q] + rowByte + firstByte[q];
                    std::memcpy(to, to - PlanarPitch, static_cast<size_t>(counts[q]));
                }
            }
            continue;
        }
        const uint8_t* row = source + static_cast<size_t>(r.Rows[i]) * sourceWidth;
        const uint8_t *pixels, *limit; // pixels[x - X] is the pixel of column x
        if (r.Straight) {
            pixels = row + r.Columns[0];
            limit = source + sourceSize;
        } else {
            for (int32_t k = 0; k < r.W; ++k) {
                line[k] = row[r.Columns[k]];
            }
            pixels = line;
            limit = line + sizeof line;
        }
        for (int32_t x = r.X; x <= headLast; ++x) {
            planes[x & 3][rowByte + (x >> 2)] = pixels[x - r.X];
        }
        if (wholeTo > wholeFrom) {
            SplitRow(pixels + 4 * wholeFrom - r.X, wholeTo - wholeFrom, planes, rowByte + wholeFrom,
                     limit);
        }
        for (int32_t x = tailFirst; x <= last; ++x) {
            planes[x & 3][rowByte + (x >> 2)] = pixels[x - r.X];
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
    const bool straight = DestWidth == SourceWidth;
    // A straight rectangle's columns follow from its first (the drawing reads only that).
    SourceSteps(b.FirstColumn, straight ? 1 : b.W, SourceWidth, DestWidth, columns);
    const size_t sourceSize = static_cast<size_t>(SourceWidth) * SourceHeight;
    const PlanarRect r = {b.X, b.Y, b.W, b.H, columns, rows, straight, DestHeight == SourceHeight};
    // The glyph path reads only the first row of unscaled rows; the others want them all.
    const bool narrow = NarrowRows(r);
    const bool firstRowOnly = narrow && r.RowsStraight;
    SourceSteps(b.FirstRow, firstRowOnly ? 1 : b.H, SourceHeight, DestHeight, rows);

    // The plane is chosen once per column: the mask 11h rotated by the column's x mod 4 has
    // one bit in each nibble, so after the rotation from plane 3 back to plane 0 the byte
    // address moves on by one. The W + 1 mask writes go out together; each column's bytes
    // are asked for by the plane its mask selects.
    const uint8_t* masks = MaskCycle.data() + (b.X & 3);
    PortOutByte(SequencerIndex, SequencerMapMask);
    PortOutBytes(SequencerData, masks, static_cast<uint32_t>(b.W) + 1);

    uint8_t* planes[4] = {};
    bool direct = true;
    if (narrow || WideRows(r)) {
        // Every plane has the rectangle's groups; the drawing reports what it changed.
        for (int q = 0; q < 4 && direct; ++q) {
            planes[q] = PlaneRowsToReport(q);
            direct = planes[q] != nullptr;
        }
        if (direct && !narrow) {
            DrawWideRows(r, Source, SourceWidth, sourceSize, planes);
            return;
        }
        if (direct) {
            if (r.RowsStraight) {
                DrawNarrowRows<true>(r, Source, SourceWidth, planes);
            } else {
                DrawNarrowRows<false>(r, Source, SourceWidth, planes);
            }
            return;
        }
        if (firstRowOnly) {
            SourceSteps(b.FirstRow, b.H, SourceHeight, DestHeight, rows);
        }
    }
    PlaneBytes bytes;
    PlanarBytes(r, bytes);
    for (int q = 0; q < 4 && direct; ++q) {
        if (bytes.Count[q] > 0) {
            planes[q] = PlaneRows(q, static_cast<uint32_t>(b.Y * PlanarPitch + bytes.First[q]),
                                  static_cast<uint32_t>(bytes.Count[q]), static_cast<uint32_t>(b.H),
                                  PlanarPitch);
            direct = planes[q] != nullptr;
        }
    }
    if (direct) {
        DrawPlanes(r, bytes, Source, SourceWidth, sourceSize, planes);
        return;
    }
    // No plane to write directly (chain-4 is on): CPU writes one by one, column by column.
    if (straight) {
        SourceSteps(b.FirstColumn, b.W, SourceWidth, DestWidth, columns);
    }
    for (int32_t c = 0; c < b.W; ++c) {
        const uint32_t top = static_cast<uint32_t>(b.Y * PlanarPitch + (b.X + c) / 4);
        for (int32_t i = 0; i < b.H; ++i) {
            VideoPoke(static_cast<uint16_t>(top + i * PlanarPitch),
                      Source[static_cast<size_t>(rows[i]) * SourceWidth + columns[c]]);
        }
    }
}
