// The picture fuzzer's seeds: small pictures of every kind the decoder reads (PNGs of every
// colour type and both depths, interlaced too, a palette with transparency; baseline and
// progressive JPEGs, with Exif orientations in both byte orders), and hand-cut files at the
// edges: empty, the signatures alone, headers of no pixels and of too many, cut data.
#include <png.h>

#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/picture_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<uint16_t> Ramp(int w, int h, int channels, int max) {
    std::vector<uint16_t> s;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < channels; ++c) {
                s.push_back(static_cast<uint16_t>((x * 37 + y * 11 + c * 70) % 256 * max / 255));
            }
        }
    }
    return s;
}

Bytes Rgb(int w, int h) {
    std::vector<uint16_t> s = Ramp(w, h, 3, 255);
    return Bytes(s.begin(), s.end());
}

Bytes PngHeader(uint32_t w, uint32_t h) {
    Bytes b = PngFile(1, 1, PNG_COLOR_TYPE_RGB, 8, {1, 2, 3});
    for (int k = 0; k < 4; ++k) {
        b[16 + k] = static_cast<uint8_t>(w >> (8 * (3 - k)));
        b[20 + k] = static_cast<uint8_t>(h >> (8 * (3 - k)));
    }
    return b;
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(std::min(size, b.size()));
    return b;
}

} // namespace

std::vector<FuzzSeed> PictureSeeds() {
    const Bytes jpeg = JpegFile(24, 16, Rgb(24, 16));
    return {
        {"png-rgb", PngFile(12, 9, PNG_COLOR_TYPE_RGB, 8, Ramp(12, 9, 3, 255))},
        {"png-rgba", PngFile(12, 9, PNG_COLOR_TYPE_RGB_ALPHA, 8, Ramp(12, 9, 4, 255))},
        {"png-grey", PngFile(12, 9, PNG_COLOR_TYPE_GRAY, 8, Ramp(12, 9, 1, 255))},
        {"png-grey-alpha", PngFile(12, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 8, Ramp(12, 9, 2, 255))},
        {"png-rgb16", PngFile(12, 9, PNG_COLOR_TYPE_RGB, 16, Ramp(12, 9, 3, 65535))},
        {"png-grey16", PngFile(12, 9, PNG_COLOR_TYPE_GRAY, 16, Ramp(12, 9, 1, 65535))},
        {"png-rgba16", PngFile(12, 9, PNG_COLOR_TYPE_RGB_ALPHA, 16, Ramp(12, 9, 4, 65535))},
        {"png-palette-trns",
         PngFile(12, 9, PNG_COLOR_TYPE_PALETTE, 8, std::vector<uint16_t>(108, 1),
                 {0, 0, 0, 255, 128, 0}, {255, 100})},
        {"png-interlaced",
         PngFile(12, 9, PNG_COLOR_TYPE_RGB, 8, Ramp(12, 9, 3, 255), {}, {}, true)},
        {"png-no-pixels", PngHeader(0, 9)},
        {"png-too-many-pixels", PngHeader(4096, 4097)},
        {"png-cut", Cut(PngFile(12, 9, PNG_COLOR_TYPE_RGB, 8, Ramp(12, 9, 3, 255)), 50)},
        {"png-signature", Cut(PngHeader(1, 1), 8)},
        {"jpeg", jpeg},
        {"jpeg-progressive", JpegFile(24, 16, Rgb(24, 16), 90, {}, true)},
        {"jpeg-exif-6-intel", JpegFile(24, 16, Rgb(24, 16), 90, ExifPayload(6, true))},
        {"jpeg-exif-8-motorola", JpegFile(24, 16, Rgb(24, 16), 90, ExifPayload(8, false))},
        {"jpeg-cut", Cut(jpeg, jpeg.size() / 2)},
        {"jpeg-start", Cut(jpeg, 3)},
        {"empty", {}},
        {"one-byte", {0xFF}},
    };
}
