// Scaling a refresh to the 4:3 frame of a window, recording or screenshot. The picture is
// first enlarged by whole factors (each pixel an exact block, so edges stay sharp), then
// filtered linearly to the final size. Everything is integer arithmetic with 8-bit weights,
// so the same picture gives the same frame on every machine.
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "hosts/common/frame_scale.h"

namespace {

struct Tables {
    int PictureWidth, PictureHeight, Width, Height;
    ScaleAxis Columns, Rows;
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

std::shared_ptr<const Tables> TablesFor(int pw, int ph, int w, int h) {
    std::lock_guard<std::mutex> lock(Cache().Lock);
    std::vector<std::shared_ptr<const Tables>>& entries = Cache().Entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Tables& t = *entries[i];
        if (t.PictureWidth == pw && t.PictureHeight == ph && t.Width == w && t.Height == h) {
            std::rotate(entries.begin(), entries.begin() + i, entries.begin() + i + 1);
            return entries.front();
        }
    }
    auto t = std::make_shared<Tables>();
    t->PictureWidth = pw;
    t->PictureHeight = ph;
    t->Width = w;
    t->Height = h;
    // The largest whole factors that do not pass the target, then the filter for the rest.
    t->Columns = MakeScaleAxis(pw, PrescaleFactor(pw, w), w);
    t->Rows = MakeScaleAxis(ph, PrescaleFactor(ph, h), h);
    entries.insert(entries.begin(), t);
    if (entries.size() > 8) {
        entries.pop_back();
    }
    return t;
}

uint8_t Mix(int a, int b, int weight) {
    return static_cast<uint8_t>((a * (256 - weight) + b * weight + 128) >> 8);
}

// Source row Y of the picture filtered across to the output width, RGB.
void FilterRow(const Picture& picture, const ScaleAxis& columns, int y, uint8_t* __restrict out) {
    const uint8_t* __restrict row = picture.Rgb + static_cast<size_t>(y) * picture.Width * 3;
    const int* first = columns.First.data();
    const int* second = columns.Second.data();
    const int* weight = columns.Weight.data();
    const size_t n = columns.First.size();
    for (size_t x = 0; x < n; ++x, out += 3) {
        const uint8_t* a = row + first[x] * 3;
        const int w = weight[x];
        if (w == 0) {
            out[0] = a[0];
            out[1] = a[1];
            out[2] = a[2];
            continue;
        }
        const uint8_t* b = row + second[x] * 3;
        out[0] = Mix(a[0], b[0], w);
        out[1] = Mix(a[1], b[1], w);
        out[2] = Mix(a[2], b[2], w);
    }
}

// Mix for eight bytes at once: every other byte widened to a 16-bit lane, where
// 255 * 256 + 128 still fits, so the lanes never carry into each other.
void BlendRows(const uint8_t* __restrict upper, const uint8_t* __restrict lower, int weight,
               size_t n, uint8_t* __restrict out) {
    constexpr uint64_t Even = 0x00FF00FF00FF00FFull, Half = 0x0080008000800080ull;
    const uint64_t wa = static_cast<uint64_t>(256 - weight), wb = static_cast<uint64_t>(weight);
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t a, b;
        std::memcpy(&a, upper + i, 8);
        std::memcpy(&b, lower + i, 8);
        uint64_t even = (a & Even) * wa + (b & Even) * wb + Half;
        uint64_t odd = ((a >> 8) & Even) * wa + ((b >> 8) & Even) * wb + Half;
        uint64_t mixed = ((even >> 8) & Even) | (odd & ~Even);
        std::memcpy(out + i, &mixed, 8);
    }
    for (; i < n; ++i) {
        out[i] = Mix(upper[i], lower[i], weight);
    }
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

void ScaleFrame(const Picture& picture, int width, int height, uint8_t* rgb) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const FitRect fit = FitFourThree(width, height);
    const int w = fit.W, h = fit.H, left = fit.X, top = fit.Y;
    const size_t stride = static_cast<size_t>(width) * 3;
    if (w != width || h != height) {
        std::memset(rgb, 0, stride * height);
    }
    if (w <= 0 || h <= 0 || picture.Width <= 0 || picture.Height <= 0) {
        return;
    }
    std::shared_ptr<const Tables> t = TablesFor(picture.Width, picture.Height, w, h);
    // Two filtered source rows at a time; output rows walk down the source in order, so
    // each source row is filtered across once. A row repeated for its scan lines (two or four
    // in the graphics modes) is filtered once only, and a blend of two equal rows is that row
    // (Mix(a, a, w) == a), so it is copied.
    const size_t rowBytes = static_cast<size_t>(picture.Width) * 3;
    auto sameContent = [&](int a, int b) {
        return a == b ||
               std::memcmp(picture.Rgb + a * rowBytes, picture.Rgb + b * rowBytes, rowBytes) == 0;
    };
    std::vector<uint8_t> upper(static_cast<size_t>(w) * 3), lower(upper.size());
    int upperRow = -1, lowerRow = -1;
    for (int y = 0; y < h; ++y) {
        int first = t->Rows.First[y], second = t->Rows.Second[y], weight = t->Rows.Weight[y];
        if (first != upperRow) {
            if (first == lowerRow) {
                std::swap(upper, lower);
                std::swap(upperRow, lowerRow);
            } else if (upperRow < 0 || !sameContent(first, upperRow)) {
                FilterRow(picture, t->Columns, first, upper.data());
            }
            upperRow = first;
        }
        uint8_t* out = rgb + static_cast<size_t>(top + y) * stride + static_cast<size_t>(left) * 3;
        if (weight == 0 || sameContent(first, second)) {
            std::memcpy(out, upper.data(), upper.size());
            continue;
        }
        if (second != lowerRow) {
            if (lowerRow < 0 || !sameContent(second, lowerRow)) {
                FilterRow(picture, t->Columns, second, lower.data());
            }
            lowerRow = second;
        }
        BlendRows(upper.data(), lower.data(), weight, upper.size(), out);
    }
}

Prescale PrescaleFor(int pictureWidth, int pictureHeight, int width, int height) {
    const FitRect fit = FitFourThree(width, height);
    if (fit.W <= 0 || fit.H <= 0 || pictureWidth <= 0 || pictureHeight <= 0) {
        return Prescale{0, 0, 0, 0};
    }
    const int fx = PrescaleFactor(pictureWidth, fit.W), fy = PrescaleFactor(pictureHeight, fit.H);
    return Prescale{fx, fy, pictureWidth * fx, pictureHeight * fy};
}

namespace {

// Scan lines FIRST .. LAST - 1 enlarged, BYTES a pixel (4: alpha 255): each pixel repeated
// FactorX times across, each row FactorY times down.
template <int Bytes>
void Enlarge(const Picture& picture, const Prescale& p, int first, int last, uint8_t* out) {
    if (p.FactorX <= 0 || p.FactorY <= 0 || picture.Width * p.FactorX != p.Width ||
        picture.Height * p.FactorY != p.Height) {
        return;
    }
    first = std::max(first, 0);
    last = std::min(last, picture.Height);
    const size_t stride = static_cast<size_t>(p.Width) * Bytes;
    for (int y = first; y < last; ++y) {
        const uint8_t* in = picture.Rgb + static_cast<size_t>(y) * picture.Width * 3;
        uint8_t* row = out + static_cast<size_t>(y) * p.FactorY * stride;
        uint8_t* at = row;
        for (int x = 0; x < picture.Width; ++x, in += 3) {
            for (int k = 0; k < p.FactorX; ++k, at += Bytes) {
                at[0] = in[0];
                at[1] = in[1];
                at[2] = in[2];
                if constexpr (Bytes == 4) {
                    at[3] = 255;
                }
            }
        }
        for (int k = 1; k < p.FactorY; ++k) {
            std::memcpy(row + k * stride, row, stride);
        }
    }
}

} // namespace

void PrescaleFrame(const Picture& picture, const Prescale& p, uint8_t* rgb) {
    Enlarge<3>(picture, p, 0, picture.Height, rgb);
}

void PrescaleRowsRgba(const Picture& picture, const Prescale& p, int first, int last,
                      uint8_t* rgba) {
    Enlarge<4>(picture, p, first, last, rgba);
}
