/*
 * Scales an RGB picture into the 4:3 middle of a 32-bit surface and blacks out the bars around it.
 * Scale rebuilds the column and row tables when a size changes, then walks the output rows:
 * FilterRow turns a picture row into one of output width, two such rows are kept, and MixRows
 * blends them by the row's weight straight into the surface. FilterRow relies on tables and
 * buffers that Scale has sized first.
 */
#include "hosts/sdl/frame_scaler.h"
#include "hosts/common/frame_scale.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// (a * (256 - w) + b * w + 128) >> 8 on each of the three channels, red and blue together.
inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = 256 - w;
    // Red and blue sit 16 bits apart, so each product has 16 bits of room: 0xFF00FF * 256 plus the
    // rounding term is 0xFF80FF80, which still fits. A channel going from 0 to 255 at w = 64 gives
    // (16320 + 128) >> 8 = 64. The top byte comes out 0.
    uint32_t rb = ((a & 0xFF00FF) * v + (b & 0xFF00FF) * w + 0x800080) >> 8 & 0xFF00FF;
    uint32_t g = ((a & 0x00FF00) * v + (b & 0x00FF00) * w + 0x008000) >> 8 & 0x00FF00;
    return rb | g;
}

// Rows A and B mixed by WEIGHT into OUT, N pixels: the same per-channel rule as Mix, done
// on sixteen bytes at a time in 16-bit lanes (a * (256 - w) + b * w never passes 65280).
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));

void MixRows(const uint32_t* a, const uint32_t* b, uint32_t weight, uint32_t* out, int n) {
    const uint16_t v = static_cast<uint16_t>(256 - weight), w = static_cast<uint16_t>(weight);
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        Bytes16 pa, pb;
        std::memcpy(&pa, a + x, 16);
        std::memcpy(&pb, b + x, 16);
        Lanes16 la = __builtin_convertvector(pa, Lanes16);
        Lanes16 lb = __builtin_convertvector(pb, Lanes16);
        // With the rounding 128 the largest lane is 65408, still below 65536, so the lanes never
        // wrap as long as the weight is at most 256.
        Lanes16 mixed = (la * v + lb * w + 128) >> 8;
        Bytes16 result = __builtin_convertvector(mixed, Bytes16);
        std::memcpy(out + x, &result, 16);
    }
    for (; x < n; ++x) {
        out[x] = Mix(a[x], b[x], weight);
    }
}

// The same with a weight of its own for every pixel: WEIGHTS holds it four times a pixel.
void MixRowsWeighted(const uint32_t* a, const uint32_t* b, const uint16_t* weights, uint32_t* out,
                     int n) {
    int x = 0;
    for (; x + 4 <= n; x += 4) {
        Bytes16 pa, pb;
        Lanes16 lw;
        std::memcpy(&pa, a + x, 16);
        std::memcpy(&pb, b + x, 16);
        std::memcpy(&lw, weights + 4 * x, 32);
        Lanes16 la = __builtin_convertvector(pa, Lanes16);
        Lanes16 lb = __builtin_convertvector(pb, Lanes16);
        Lanes16 mixed = (la * (256 - lw) + lb * lw + 128) >> 8;
        Bytes16 result = __builtin_convertvector(mixed, Bytes16);
        // The block's inputs were loaded before this store, so OUT may be the same row as A, as
        // FilterRow has it.
        std::memcpy(out + x, &result, 16);
    }
    for (; x < n; ++x) {
        out[x] = Mix(a[x], b[x], weights[4 * x]);
    }
}

} // namespace

void FrameScaler::FilterRow(const Picture& picture, int y, uint32_t* out) {
    const uint8_t* row = picture.Rgb + static_cast<size_t>(y) * picture.Width * 3;
    for (int x = 0; x < picture.Width; ++x) {
        source_[x] = uint32_t{row[3 * x]} << 16 | uint32_t{row[3 * x + 1]} << 8 | row[3 * x + 2];
    }
    const int* first = columns_.First.data();
    const size_t n = columns_.First.size();
    for (size_t x = 0; x < n; ++x) {
        out[x] = source_[first[x]];
    }
    if (!columnsBlend_) {
        return; // whole-number enlargement: every column is a copy
    }
    const int* second = columns_.Second.data();
    for (size_t x = 0; x < n; ++x) {
        right_[x] = source_[second[x]];
    }
    MixRowsWeighted(out, right_.data(), columnWeights_.data(), out, static_cast<int>(n));
}

void FrameScaler::Scale(const Picture& picture, int width, int height, uint32_t* pixels,
                        int pitch) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const FitRect fit = FitFourThree(width, height);
    const int w = fit.W, h = fit.H, left = fit.X, top = fit.Y;
    auto line = [&](int y) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) +
                                           static_cast<size_t>(y) * pitch);
    };
    // The bars are cleared on every call, before the check for an empty picture or fit, so they
    // are drawn even when there is nothing to scale.
    for (int y = 0; y < height; ++y) {
        uint32_t* out = line(y);
        if (y < top || y >= top + h) {
            std::memset(out, 0, static_cast<size_t>(width) * 4);
        } else {
            std::memset(out, 0, static_cast<size_t>(left) * 4);
            std::memset(out + left + w, 0, static_cast<size_t>(width - left - w) * 4);
        }
    }
    if (w <= 0 || h <= 0 || picture.Width <= 0 || picture.Height <= 0) {
        return;
    }
    // The tables depend on sizes alone, so new pixels at the same sizes reuse them. The stored
    // sizes start at 0 and only positive ones get here, so the first call builds them.
    if (picture.Width != pictureWidth_ || picture.Height != pictureHeight_ || w != width_ ||
        h != height_) {
        columns_ = MakeScaleAxis(picture.Width, PrescaleFactor(picture.Width, w), w);
        rows_ = MakeScaleAxis(picture.Height, PrescaleFactor(picture.Height, h), h);
        pictureWidth_ = picture.Width;
        pictureHeight_ = picture.Height;
        width_ = w;
        height_ = h;
        upper_.resize(w);
        lower_.resize(w);
        source_.resize(picture.Width);
        right_.resize(w);
        columnWeights_.resize(static_cast<size_t>(w) * 4);
        columnsBlend_ = false;
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                columnWeights_[4 * x + c] = static_cast<uint16_t>(columns_.Weight[x]);
            }
            columnsBlend_ = columnsBlend_ || columns_.Weight[x] != 0;
        }
    }
    // -1 matches no picture row, so no filtered row is carried over from the last call, whose
    // pixels may differ.
    int upperRow = -1, lowerRow = -1;
    for (int y = 0; y < h; ++y) {
        const int first = rows_.First[y], second = rows_.Second[y], weight = rows_.Weight[y];
        if (first != upperRow) {
            // Going from rows 0 and 1 to rows 1 and 2, the lower buffer already holds row 1: the
            // swap makes it the upper one, and only row 2 is filtered.
            if (first == lowerRow) {
                std::swap(upper_, lower_);
                std::swap(upperRow, lowerRow);
            } else {
                FilterRow(picture, first, upper_.data());
                upperRow = first;
            }
        }
        uint32_t* out = line(top + y) + left;
        // At weight 0 the second row adds nothing, so it is not filtered at all.
        if (weight == 0) {
            std::memcpy(out, upper_.data(), static_cast<size_t>(w) * 4);
            continue;
        }
        if (second != lowerRow) {
            FilterRow(picture, second, lower_.data());
            lowerRow = second;
        }
        MixRows(upper_.data(), lower_.data(), weight, out, w);
    }
}
