// The planar blitter: the scaled blit into the four planes of the planar mode, as the
// mapping and the error-term walk of the linear one (display/blit.cpp) have it.
//
// The planar blit stores its pixels plane row by plane row, not column by column as it
// selects the planes: all of its columns are one drawing operation for the monitor (the map
// mask writes and plane requests between them settle nothing), so the order of the stores
// within the call cannot be seen. In a plane row the bytes lie side by side, byte g of plane
// q showing column 4g + q, so a row of the source is split into the four planes at once.
#include "display/blit.h"

#include <algorithm>
#include <array>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "display/blit_steps.h"
#include "display/plane_split.h"
#include "platform/vga.h"

// The four planes of the planar mode: rows 0..479 (400..479 are not shown).
const PlanarTargetRecord PlanarTarget = {{0, 319, 0, 479}, 0xA000};

static constexpr int32_t PlanarPitch = 80;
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
    // Where the source rows follow one another, no look at the table.
    auto sourceRow = [&](int32_t i) {
        return from + static_cast<size_t>(RowsStraight ? r.Rows[0] + i : r.Rows[i]) * sourceWidth;
    };
#if defined(__SSE2__)
    // Two planes' words to a register, loaded, merged, compared and stored as one.
    const __m128i keep = _mm_set1_epi64x(static_cast<long long>(~((1ull << (8 * N)) - 1)));
    const __m128i zero = _mm_setzero_si128();
    __m128i changed01 = zero, changed23 = zero;
    for (int32_t i = 0; i < r.H; ++i) {
        const __m128i t = TransposeGroups<N>(sourceRow(i));
        const size_t o = static_cast<size_t>(i) * PlanarPitch;
        auto load = [o](const uint8_t* d) {
            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + o));
        };
        const __m128i b01 = _mm_unpacklo_epi64(load(d0), load(d1));
        const __m128i b23 = _mm_unpacklo_epi64(load(d2), load(d3));
        const __m128i m01 = _mm_or_si128(_mm_and_si128(b01, keep), _mm_unpacklo_epi32(t, zero));
        const __m128i m23 = _mm_or_si128(_mm_and_si128(b23, keep), _mm_unpackhi_epi32(t, zero));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d0 + o), m01);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d1 + o), _mm_unpackhi_epi64(m01, m01));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d2 + o), m23);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d3 + o), _mm_unpackhi_epi64(m23, m23));
        changed01 = _mm_or_si128(changed01, _mm_xor_si128(b01, m01));
        changed23 = _mm_or_si128(changed23, _mm_xor_si128(b23, m23));
    }
    const uint64_t changed[4] = {
        static_cast<uint64_t>(_mm_cvtsi128_si64(changed01)),
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(changed01, changed01))),
        static_cast<uint64_t>(_mm_cvtsi128_si64(changed23)),
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(changed23, changed23)))};
#else
    // The changed bits of planes 0 and 1 (2 and 3) side by side: a plane changes only in its
    // N low bytes, so two share a word and the loop keeps its sums in registers.
    uint64_t changed01 = 0, changed23 = 0;
    for (int32_t i = 0; i < r.H; ++i) {
        uint64_t planes01, planes23;
        SplitGroupRow<N>(sourceRow(i), planes01, planes23);
        changed01 |= StoreGroups<N>(d0, planes01) | StoreGroups<N>(d1, planes01 >> 32) << 32;
        changed23 |= StoreGroups<N>(d2, planes23) | StoreGroups<N>(d3, planes23 >> 32) << 32;
        d0 += PlanarPitch;
        d1 += PlanarPitch;
        d2 += PlanarPitch;
        d3 += PlanarPitch;
    }
    const uint64_t changed[4] = {changed01 & 0xFFFFFFFF, changed01 >> 32, changed23 & 0xFFFFFFFF,
                                 changed23 >> 32};
#endif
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
        direct = PlanesToReport(planes);
        if (direct) {
            if (!narrow) {
                DrawWideRows(r, Source, SourceWidth, sourceSize, planes);
            } else if (r.RowsStraight) {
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
