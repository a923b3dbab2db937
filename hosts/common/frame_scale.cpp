// Scaling a refresh to the 4:3 frame of a window, a canvas, a recording or a screenshot. The
// picture is first enlarged by whole factors (each pixel an exact block, so edges stay sharp),
// then filtered linearly to the final size. Everything is integer arithmetic with 8-bit
// weights, so the same picture gives the same frame on every machine and in every format.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "hosts/common/frame_scale.h"

namespace {

// One axis of a scaling: for every output position, the two source pixels of the original
// picture whose enlarged blocks it falls between, and the weight (0..255) of the second.
struct ScaleAxis {
    std::vector<int> First, Second, Weight;
};

// POSITIONS outputs from SOURCE pixels enlarged FACTOR times, centres on centres.
ScaleAxis MakeScaleAxis(int source, int factor, int positions) {
    ScaleAxis axis;
    axis.First.resize(positions);
    axis.Second.resize(positions);
    axis.Weight.resize(positions);
    const int64_t enlarged = static_cast<int64_t>(source) * factor;
    for (int d = 0; d < positions; ++d) {
        // Position of output centre d in the enlarged picture, in 1/256 pixels, less half a
        // pixel: (d + 1/2) * enlarged / positions - 1/2.
        int64_t at = ((2 * d + 1) * enlarged * 256) / (2 * static_cast<int64_t>(positions)) - 128;
        at = std::max<int64_t>(at, 0);
        int64_t i0 = at >> 8, fraction = at & 255;
        if (i0 >= enlarged - 1) {
            i0 = enlarged - 1;
            fraction = 0;
        }
        int64_t i1 = fraction ? i0 + 1 : i0;
        axis.First[d] = static_cast<int>(i0 / factor);
        axis.Second[d] = static_cast<int>(i1 / factor);
        axis.Weight[d] = axis.First[d] == axis.Second[d] ? 0 : static_cast<int>(fraction);
    }
    return axis;
}

// The tables of one scaling: the axes, and each output column's weight once for every byte
// of its pixel, so that a row of any format blends byte by byte.
struct Tables {
    int PictureWidth, PictureHeight, Width, Height, Bytes;
    ScaleAxis Columns, Rows;
    std::vector<uint16_t> ColumnWeights;
    bool ColumnsBlend = false; // false for a whole-number enlargement across
};

// Hosts scale on worker threads that may still run while the program exits, so the cache
// is never destroyed.
struct TableCache {
    std::mutex Lock;
    std::vector<std::shared_ptr<const Tables>> Entries; // the most recent first
};
TableCache& Cache() {
    static TableCache* cache = new TableCache;
    return *cache;
}

std::shared_ptr<const Tables> TablesFor(int pw, int ph, int w, int h, int bytes) {
    std::lock_guard<std::mutex> lock(Cache().Lock);
    std::vector<std::shared_ptr<const Tables>>& entries = Cache().Entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Tables& t = *entries[i];
        if (t.PictureWidth == pw && t.PictureHeight == ph && t.Width == w && t.Height == h &&
            t.Bytes == bytes) {
            std::rotate(entries.begin(), entries.begin() + i, entries.begin() + i + 1);
            return entries.front();
        }
    }
    auto t = std::make_shared<Tables>();
    t->PictureWidth = pw;
    t->PictureHeight = ph;
    t->Width = w;
    t->Height = h;
    t->Bytes = bytes;
    // The largest whole factors that do not pass the target, then the filter for the rest.
    t->Columns = MakeScaleAxis(pw, PrescaleFactor(pw, w), w);
    t->Rows = MakeScaleAxis(ph, PrescaleFactor(ph, h), h);
    t->ColumnWeights.resize(static_cast<size_t>(w) * bytes);
    for (int x = 0; x < w; ++x) {
        std::fill_n(t->ColumnWeights.begin() + static_cast<ptrdiff_t>(x) * bytes, bytes,
                    static_cast<uint16_t>(t->Columns.Weight[x]));
        t->ColumnsBlend = t->ColumnsBlend || t->Columns.Weight[x] != 0;
    }
    entries.insert(entries.begin(), t);
    if (entries.size() > 8) {
        entries.pop_back();
    }
    return t;
}

uint8_t Mix(int a, int b, int weight) {
    return static_cast<uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

// The blends take sixteen bytes at a time in 16-bit lanes where the target has vector
// registers for them; elsewhere (WebAssembly without its SIMD extension, where the same code
// would be taken apart lane by lane) eight bytes in the four 16-bit lanes of a 64-bit word.
// Either way a * (256 - w) + b * w + 128 never passes 65408, so no lane carries into the next,
// and every byte of a pixel blends alike, whatever the pixel's format.
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__wasm_simd128__)
constexpr bool VectorLanes = true;
#else
constexpr bool VectorLanes = false;
#endif
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
typedef uint16_t Lanes16 __attribute__((vector_size(32)));
constexpr uint64_t EvenBytes = 0x00FF00FF00FF00FFull, HalfLanes = 0x0080008000800080ull;

// Bytes A and B mixed by WEIGHT into OUT, N bytes (OUT may be A).
void BlendRows(const uint8_t* a, const uint8_t* b, int weight, size_t n, uint8_t* out) {
    const uint16_t v = static_cast<uint16_t>(256 - weight), w = static_cast<uint16_t>(weight);
    size_t i = 0;
    if constexpr (VectorLanes) {
        for (; i + 16 <= n; i += 16) {
            Bytes16 pa, pb;
            std::memcpy(&pa, a + i, 16);
            std::memcpy(&pb, b + i, 16);
            Lanes16 la = __builtin_convertvector(pa, Lanes16);
            Lanes16 lb = __builtin_convertvector(pb, Lanes16);
            Bytes16 mixed = __builtin_convertvector((la * v + lb * w + 128) >> 8, Bytes16);
            std::memcpy(out + i, &mixed, 16);
        }
    } else {
        for (; i + 8 <= n; i += 8) {
            uint64_t pa, pb;
            std::memcpy(&pa, a + i, 8);
            std::memcpy(&pb, b + i, 8);
            uint64_t even = (pa & EvenBytes) * v + (pb & EvenBytes) * w + HalfLanes;
            uint64_t odd = ((pa >> 8) & EvenBytes) * v + ((pb >> 8) & EvenBytes) * w + HalfLanes;
            uint64_t mixed = ((even >> 8) & EvenBytes) | (odd & ~EvenBytes);
            std::memcpy(out + i, &mixed, 8);
        }
    }
    for (; i < n; ++i) {
        out[i] = Mix(a[i], b[i], weight);
    }
}

// The same with a weight of its own for every byte, from WEIGHTS.
void BlendRowsWeighted(const uint8_t* a, const uint8_t* b, const uint16_t* weights, size_t n,
                       uint8_t* out) {
    size_t i = 0;
    if constexpr (VectorLanes) {
        for (; i + 16 <= n; i += 16) {
            Bytes16 pa, pb;
            Lanes16 lw;
            std::memcpy(&pa, a + i, 16);
            std::memcpy(&pb, b + i, 16);
            std::memcpy(&lw, weights + i, 32);
            Lanes16 la = __builtin_convertvector(pa, Lanes16);
            Lanes16 lb = __builtin_convertvector(pb, Lanes16);
            Bytes16 mixed =
                __builtin_convertvector((la * (256 - lw) + lb * lw + 128) >> 8, Bytes16);
            std::memcpy(out + i, &mixed, 16);
        }
    }
    for (; i < n; ++i) {
        out[i] = Mix(a[i], b[i], weights[i]);
    }
}

// Two 32-bit pixels mixed by WEIGHT, all four bytes alike, in one 64-bit word: bytes 0 and 2
// in the lanes of the low half, 1 and 3 in those of the high one.
inline uint32_t MixWords(uint32_t a, uint32_t b, uint32_t weight) {
    const uint64_t w = weight, v = 256 - weight;
    const uint64_t la = (a & 0x00FF00FFu) | uint64_t{a & 0xFF00FF00u} << 24;
    const uint64_t lb = (b & 0x00FF00FFu) | uint64_t{b & 0xFF00FF00u} << 24;
    const uint64_t mixed = ((la * v + lb * w + HalfLanes) >> 8) & EvenBytes;
    return static_cast<uint32_t>((mixed & 0x00FF00FFu) | (mixed >> 24 & 0xFF00FF00u));
}

// The bytes of one pixel in FORMAT.
template <PixelFormat Format> constexpr int Bytes = Format == PixelFormat::Rgb24 ? 3 : 4;

// The picture's pixel at RGB as one 32-bit pixel of FORMAT, as it lies in memory.
template <PixelFormat Format> inline uint32_t Word(const uint8_t* rgb) {
    if constexpr (Format == PixelFormat::Xrgb32) {
        return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
    } else {
        const uint8_t bytes[4] = {rgb[0], rgb[1], rgb[2], 255};
        uint32_t word;
        std::memcpy(&word, bytes, 4);
        return word;
    }
}

// Working rows of one thread's scaling, kept from frame to frame. They hold whole words, so
// a row of 32-bit pixels is a row of words; a row of RGB pixels uses their bytes.
struct Rows {
    std::vector<uint32_t> Source, Right, Upper, Lower;
};

// Source row Y of the picture filtered across to the output width into OUT, in FORMAT:
// every output column takes its first source pixel, and where the columns blend, the second
// one mixed in.
template <PixelFormat Format>
void FilterRow(const Picture& picture, const Tables& t, int y, Rows& rows, uint32_t* out) {
    const uint8_t* __restrict row = picture.Rgb + static_cast<size_t>(y) * picture.Width * 3;
    const int* __restrict first = t.Columns.First.data();
    const int* __restrict second = t.Columns.Second.data();
    const size_t n = t.Columns.First.size();
    uint8_t* outBytes = reinterpret_cast<uint8_t*>(out);
    uint32_t* __restrict right = rows.Right.data();
    if constexpr (Format == PixelFormat::Rgb24) {
        for (size_t x = 0; x < n; ++x) {
            std::memcpy(outBytes + 3 * x, row + 3 * first[x], 3);
        }
        if (t.ColumnsBlend) {
            uint8_t* rightBytes = reinterpret_cast<uint8_t*>(right);
            for (size_t x = 0; x < n; ++x) {
                std::memcpy(rightBytes + 3 * x, row + 3 * second[x], 3);
            }
        }
    } else {
        uint32_t* __restrict source = rows.Source.data();
        for (int x = 0; x < picture.Width; ++x) {
            source[x] = Word<Format>(row + 3 * x);
        }
        if (!VectorLanes && t.ColumnsBlend) {
            // Without vector lanes the mix is done on the way, a pixel at a time.
            const int* __restrict weight = t.Columns.Weight.data();
            for (size_t x = 0; x < n; ++x) {
                out[x] =
                    MixWords(source[first[x]], source[second[x]], static_cast<uint32_t>(weight[x]));
            }
            return;
        }
        for (size_t x = 0; x < n; ++x) {
            out[x] = source[first[x]];
        }
        if (t.ColumnsBlend) {
            for (size_t x = 0; x < n; ++x) {
                right[x] = source[second[x]];
            }
        }
    }
    if (t.ColumnsBlend) {
        BlendRowsWeighted(outBytes, reinterpret_cast<const uint8_t*>(right), t.ColumnWeights.data(),
                          n * Bytes<Format>, outBytes);
    }
}

// The letterbox of one output row: black outside the picture's FIRST..FIRST+COUNT pixels of
// WIDTH, opaque where the format has an alpha.
template <PixelFormat Format> void Bars(uint8_t* row, int width, int first, int count) {
    constexpr int N = Bytes<Format>;
    auto black = [&](int from, int to) {
        std::memset(row + static_cast<size_t>(from) * N, 0, static_cast<size_t>(to - from) * N);
        if constexpr (Format == PixelFormat::Rgba32) {
            for (int x = from; x < to; ++x) {
                row[4 * x + 3] = 255;
            }
        }
    };
    black(0, first);
    black(first + count, width);
}

} // namespace

FitRect FitFourThree(int width, int height) {
    if (width <= 0 || height <= 0) {
        return FitRect{0, 0, 0, 0};
    }
    int w = width, h = height;
    if (static_cast<int64_t>(width) * 3 > static_cast<int64_t>(height) * 4) {
        w = static_cast<int>(static_cast<int64_t>(height) * 4 / 3);
    } else {
        h = static_cast<int>(static_cast<int64_t>(width) * 3 / 4);
    }
    return FitRect{(width - w) / 2, (height - h) / 2, w, h};
}

int PrescaleFactor(int source, int target) {
    return source <= 0 || target <= source ? 1 : target / source;
}

namespace {

template <PixelFormat Format>
void Scale(const Picture& picture, int width, int height, uint8_t* pixels, size_t pitch) {
    constexpr int N = Bytes<Format>;
    if (width <= 0 || height <= 0) {
        return;
    }
    if (pitch == 0) {
        pitch = static_cast<size_t>(width) * N;
    }
    const FitRect fit = FitFourThree(width, height);
    const int w = fit.W, h = fit.H, left = fit.X, top = fit.Y;
    const bool shows = w > 0 && h > 0 && picture.Width > 0 && picture.Height > 0;
    for (int y = 0; y < height; ++y) {
        const bool inside = shows && y >= top && y < top + h;
        Bars<Format>(pixels + y * pitch, width, inside ? left : width, inside ? w : 0);
    }
    if (!shows) {
        return;
    }
    std::shared_ptr<const Tables> t = TablesFor(picture.Width, picture.Height, w, h, N);
    thread_local Rows rows;
    const size_t rowBytes = static_cast<size_t>(w) * N, rowWords = (rowBytes + 3) / 4;
    rows.Source.resize(static_cast<size_t>(picture.Width));
    rows.Right.resize(rowWords);
    rows.Upper.resize(rowWords);
    rows.Lower.resize(rowWords);
    // Two filtered source rows at a time; output rows walk down the source in order, so
    // each source row is filtered across once. A row repeated for its scan lines (two or four
    // in the graphics modes) is filtered once only, and a blend of two equal rows is that row
    // (Mix(a, a, w) == a), so it is copied.
    const size_t sourceBytes = static_cast<size_t>(picture.Width) * 3;
    auto sameContent = [&](int a, int b) {
        return a == b || std::memcmp(picture.Rgb + a * sourceBytes, picture.Rgb + b * sourceBytes,
                                     sourceBytes) == 0;
    };
    std::vector<uint32_t>& upper = rows.Upper;
    std::vector<uint32_t>& lower = rows.Lower;
    int upperRow = -1, lowerRow = -1;
    for (int y = 0; y < h; ++y) {
        const int first = t->Rows.First[y], second = t->Rows.Second[y], weight = t->Rows.Weight[y];
        if (first != upperRow) {
            if (first == lowerRow) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else if (upperRow < 0 || !sameContent(first, upperRow)) {
                FilterRow<Format>(picture, *t, first, rows, upper.data());
            }
            upperRow = first;
        }
        uint8_t* out =
            pixels + static_cast<size_t>(top + y) * pitch + static_cast<size_t>(left) * N;
        if (weight == 0 || sameContent(first, second)) {
            std::memcpy(out, upper.data(), rowBytes);
            continue;
        }
        if (second != lowerRow) {
            if (lowerRow < 0 || !sameContent(second, lowerRow)) {
                FilterRow<Format>(picture, *t, second, rows, lower.data());
            }
            lowerRow = second;
        }
        BlendRows(reinterpret_cast<const uint8_t*>(upper.data()),
                  reinterpret_cast<const uint8_t*>(lower.data()), weight, rowBytes, out);
    }
}

} // namespace

Prescale PrescaleFor(int pictureWidth, int pictureHeight, int width, int height) {
    const FitRect fit = FitFourThree(width, height);
    if (fit.W <= 0 || fit.H <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return Prescale{0, 0, 0, 0};
    }
    const int fx = PrescaleFactor(pictureWidth, fit.W), fy = PrescaleFactor(pictureHeight, fit.H);
    return Prescale{fx, fy, pictureWidth * fx, pictureHeight * fy};
}

namespace {

// One scan line of WIDTH pixels at IN enlarged across into AT, N bytes a pixel (4: alpha
// 255), each pixel FACTOR times. F is FACTOR when the caller knows it (then the copies are
// unrolled; 0 for any other): the browser host runs this on every changed row of every
// refresh, mostly at factors 1 to 4.
template <int N, int F> void EnlargeRow(const uint8_t* in, int width, int factor, uint8_t* at) {
    const int copies = F > 0 ? F : factor;
    for (int x = 0; x < width; ++x, in += 3) {
        if constexpr (N == 4) {
            // The pixel is put together once as the word of its four bytes in memory and
            // stored whole, one store a copy (bytes put one by one are not joined into one
            // store by every compiler: the browser's is one that does not).
            const uint32_t word =
                std::endian::native == std::endian::little
                    ? in[0] | in[1] << 8 | in[2] << 16 | 0xFFu << 24
                    : static_cast<uint32_t>(in[0]) << 24 | in[1] << 16 | in[2] << 8 | 0xFFu;
            for (int k = 0; k < copies; ++k, at += 4) {
                std::memcpy(at, &word, 4);
            }
        } else {
            for (int k = 0; k < copies; ++k, at += N) {
                std::memcpy(at, in, N);
            }
        }
    }
}

// Scan lines FIRST .. LAST - 1 enlarged, N bytes a pixel (4: alpha 255): each pixel repeated
// FactorX times across, each row FactorY times down.
template <int N>
void Enlarge(const Picture& picture, const Prescale& p, int first, int last, uint8_t* out) {
    if (p.FactorX <= 0 || p.FactorY <= 0 || picture.Width * p.FactorX != p.Width ||
        picture.Height * p.FactorY != p.Height) {
        return;
    }
    first = std::max(first, 0);
    last = std::min(last, picture.Height);
    const size_t stride = static_cast<size_t>(p.Width) * N;
    for (int y = first; y < last; ++y) {
        const uint8_t* in = picture.Rgb + static_cast<size_t>(y) * picture.Width * 3;
        uint8_t* row = out + static_cast<size_t>(y) * p.FactorY * stride;
        // Direct calls, each inlined: no indirect call in the browser host's refresh, which its
        // waits' instrumentation would have to be ready to unwind through.
        switch (p.FactorX) {
        case 1:
            EnlargeRow<N, 1>(in, picture.Width, 1, row);
            break;
        case 2:
            EnlargeRow<N, 2>(in, picture.Width, 2, row);
            break;
        case 3:
            EnlargeRow<N, 3>(in, picture.Width, 3, row);
            break;
        case 4:
            EnlargeRow<N, 4>(in, picture.Width, 4, row);
            break;
        default:
            EnlargeRow<N, 0>(in, picture.Width, p.FactorX, row);
        }
        for (int k = 1; k < p.FactorY; ++k) {
            std::memcpy(row + k * stride, row, stride);
        }
    }
}

} // namespace

void ScaleFrame(const Picture& picture, int width, int height, PixelFormat format, uint8_t* pixels,
                size_t pitch) {
    switch (format) {
    case PixelFormat::Rgb24:
        Scale<PixelFormat::Rgb24>(picture, width, height, pixels, pitch);
        break;
    case PixelFormat::Rgba32:
        Scale<PixelFormat::Rgba32>(picture, width, height, pixels, pitch);
        break;
    case PixelFormat::Xrgb32:
        Scale<PixelFormat::Xrgb32>(picture, width, height, pixels, pitch);
        break;
    }
}

void PrescaleFrame(const Picture& picture, const Prescale& p, uint8_t* rgb) {
    Enlarge<3>(picture, p, 0, picture.Height, rgb);
}

void PrescaleRowsRgba(const Picture& picture, const Prescale& p, int first, int last,
                      uint8_t* rgba) {
    Enlarge<4>(picture, p, first, last, rgba);
}
