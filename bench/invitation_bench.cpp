// The cost of fitting a user's picture for the invitation maker, which runs it in a phone's
// browser: a 12-megapixel photo (4000x3000 JPEG) decoded, cropped and scaled, and quantized,
// for each of the two places, and its decoding alone.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "tests/support/picture_files.h"
#include "tools/invitation/picture_decode.h"
#include "tools/invitation/picture_fit.h"

namespace {

// A landscape of smooth sky and a sun over hills with fine grain, as a photo has it.
const std::vector<uint8_t>& Photo() {
    static const std::vector<uint8_t> jpeg = [] {
        const int w = 4000, h = 3000;
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        uint32_t noise = 1;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                noise = noise * 1103515245 + 12345;
                int grain = static_cast<int>(noise >> 27) - 16;
                double u = double(x) / w, v = double(y) / h;
                bool hill = v > 0.62 + 0.08 * (u - 0.5) * (u - 0.5) * 4;
                double du = u - 0.55, dv = (v - 0.4) * 0.75;
                bool sun = du * du + dv * dv < 0.0036;
                int r = sun ? 255 : hill ? 40 + (x / 40 % 3) * 20 : 60 + static_cast<int>(150 * v);
                int g = sun    ? 240
                        : hill ? 110 + (y / 50 % 2) * 30
                               : 110 + static_cast<int>(100 * v);
                int b = sun ? 180 : hill ? 30 : 240 - static_cast<int>(60 * v);
                uint8_t* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
                for (int c = 0; c < 3; ++c) {
                    int value = (c == 0 ? r : c == 1 ? g : b) + grain;
                    p[c] = static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
                }
            }
        }
        return JpegFile(w, h, rgb, 88);
    }();
    return jpeg;
}

void DecodePhoto(benchmark::State& state) {
    for (auto _ : state) {
        invitation::DecodedPicture picture;
        invitation::Faults faults;
        benchmark::DoNotOptimize(
            invitation::DecodePicture(Photo(), "picture", "photo.jpg", picture, faults));
    }
}
BENCHMARK(DecodePhoto)->Unit(benchmark::kMillisecond);

void FitPlanarPhoto(benchmark::State& state) {
    for (auto _ : state) {
        invitation::Faults faults;
        benchmark::DoNotOptimize(invitation::FitPlanarPicture(Photo(), "photo.jpg", faults));
    }
}
BENCHMARK(FitPlanarPhoto)->Unit(benchmark::kMillisecond);

void FitRevealPhoto(benchmark::State& state) {
    for (auto _ : state) {
        invitation::Faults faults;
        benchmark::DoNotOptimize(invitation::FitRevealPicture(Photo(), "photo.jpg", faults));
    }
}
BENCHMARK(FitRevealPhoto)->Unit(benchmark::kMillisecond);

} // namespace
