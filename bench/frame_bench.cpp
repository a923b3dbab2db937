// Scaling a refresh to a host's frame: the recordings' RGB frame, the browser canvas's RGBA
// frame and its pre-scaled rows, and the window surface's 32-bit pixels, for a graphics
// picture (each row of 200 shown twice) and a text picture, at the window's default size and
// at full HD.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "hosts/common/frame_scale.h"
#include "machine/monitor.h"

namespace {

// A picture of random colours, WIDTH wide, each row repeated REPEAT times.
std::unique_ptr<Picture> RandomPicture(int width, int repeat) {
    auto picture = std::make_unique<Picture>();
    picture->Width = width;
    std::mt19937 rng(7);
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < 400; ++y) {
        uint8_t* row = picture->Rgb + y * rowBytes;
        if (y % repeat) {
            std::copy_n(row - rowBytes, rowBytes, row);
            continue;
        }
        for (size_t i = 0; i < rowBytes; ++i) {
            row[i] = static_cast<uint8_t>(rng());
        }
    }
    return picture;
}

const Picture& Graphics() {
    static const std::unique_ptr<Picture> picture = RandomPicture(320, 2);
    return *picture;
}

const Picture& Text() {
    static const std::unique_ptr<Picture> picture = RandomPicture(720, 1);
    return *picture;
}

void Rgb(benchmark::State& state, const Picture* picture, int width, int height) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
    for (auto _ : state) {
        ScaleFrame(*picture, width, height, PixelFormat::Rgb24, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}

void Rgba(benchmark::State& state, const Picture* picture, int width, int height) {
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 4);
    for (auto _ : state) {
        ScaleFrame(*picture, width, height, PixelFormat::Rgba32, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}

// The browser canvas's part of a refresh that changed every scan line: the picture enlarged
// by whole factors into RGBA (the browser stretches the rest of the way).
void CanvasRows(benchmark::State& state, const Picture* picture, int width, int height) {
    const Prescale p = PrescaleFor(picture->Width, picture->Height, width, height);
    std::vector<uint8_t> canvas(static_cast<size_t>(p.Width) * p.Height * 4);
    for (auto _ : state) {
        PrescaleRowsRgba(*picture, p, 0, picture->Height, canvas.data());
        benchmark::DoNotOptimize(canvas.data());
    }
}

// The window's surface: 32-bit pixels 0x00RRGGBB, rows a little longer than the frame, as
// SDL's surfaces may have them.
void Window(benchmark::State& state, const Picture* picture, int width, int height) {
    const size_t pitch = (static_cast<size_t>(width) + 8) * 4;
    std::vector<uint8_t> surface(pitch * height);
    for (auto _ : state) {
        ScaleFrame(*picture, width, height, PixelFormat::Xrgb32, surface.data(), pitch);
        benchmark::DoNotOptimize(surface.data());
    }
}

const int Registered = [] {
    struct Size {
        const char* Name;
        int Width, Height;
    };
    const Size sizes[] = {{"960x720", 960, 720}, {"1920x1080", 1920, 1080}};
    for (const Size& s : sizes) {
        for (auto [what, picture] : {std::pair{"graphics", &Graphics()}, {"text", &Text()}}) {
            const std::string name = std::string("Frame/") + what + "/" + s.Name;
            benchmark::RegisterBenchmark((name + "/rgb").c_str(), Rgb, picture, s.Width, s.Height)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/rgba").c_str(), Rgba, picture, s.Width, s.Height)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/canvas-rows").c_str(), CanvasRows, picture,
                                         s.Width, s.Height)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((name + "/window").c_str(), Window, picture, s.Width,
                                         s.Height)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    return 0;
}();

} // namespace
