// Inside the planar blitter: pixels split into the four planes. In a plane row the bytes lie
// side by side, byte g of plane q showing column 4g + q, so four pixels a group go one to
// each plane: these are 4x4 byte transposes of rows of groups, in SSE2 registers where the
// build has them and in 64-bit words elsewhere (the same bytes either way).
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Lanes = uint64_t __attribute__((vector_size(16))); // two words, one per lane

constexpr uint64_t LowHalves = 0x00000000FFFFFFFFull;
constexpr uint64_t EvenBytes = 0x00FF00FF00FF00FFull;
constexpr uint64_t EvenPairs = 0x0000FFFF0000FFFFull;

// Q0..Q3 hold eight groups of four pixels (groups 0,1 / 2,3 / 4,5 / 6,7; per lane for Lanes);
// PLANE[q] receives pixel q of the eight groups in order. Two 4x4 byte transposes at once: the
// groups are paired by halves (0 with 4, 1 with 5, ...), then bytes and byte pairs interleaved.
template <typename T> inline void SplitGroups(T q0, T q1, T q2, T q3, T* plane) {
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

inline uint64_t LoadWord(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

// DEST[0..N-1] := the low N bytes of WORD (N below 8).
inline void StoreLow(uint8_t* dest, uint64_t word, int32_t n) {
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
inline void SplitRow(const uint8_t* pixels, int32_t groups, uint8_t* const planes[4], size_t at,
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

#if defined(__SSE2__)
// The N groups of four pixels at P (N from 1 to 4, nothing read past them) as one register,
// transposed: plane q's N bytes from byte 4q on, zeros after them. Two rounds of
// interleaving bytes 0..7 with bytes 8..15 take pixel 4g + q to byte 4q + g.
template <int N> inline __m128i TransposeGroups(const uint8_t* p) {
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
    return _mm_unpacklo_epi8(v, _mm_srli_si128(v, 8));
}
#endif

// TransposeGroups in 64-bit words, for builds without SSE2: the N groups of four pixels at P
// (N from 1 to 4, nothing read past them) split into the planes, plane q's N bytes in the low
// bytes of the low (q even) or high (q odd) half of PLANES01 (planes 0 and 1) or PLANES23
// (planes 2 and 3).
template <int N>
inline void SplitGroupRow(const uint8_t* p, uint64_t& planes01, uint64_t& planes23) {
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
}

inline Lanes LoadLanes(const uint8_t* p) {
    Lanes v;
    std::memcpy(&v, p, 16);
    return v;
}

inline void StoreLanes(uint8_t* p, Lanes v) {
    std::memcpy(p, &v, 16);
}

// Sixteen groups of four pixels from P into the planes: byte g of PLANE[q] := P[4g + q].
inline void SplitSixteen(const uint8_t* p, Lanes* plane) {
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
