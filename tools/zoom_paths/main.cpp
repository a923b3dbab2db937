// zoom_paths OUTPUT PATHS_TXT [REVEAL_RESOURCE] [--dump]: builds the 990 zoom-path
// rectangles from the pinned steps and laws of PATHS_TXT and writes them as little-endian
// 16-bit x1 y1 x2 y2 records, path after path. Beside OUTPUT it writes OUTPUT-stem.png, a
// chart of every path's width and height (log scale) against the step, and, given the
// reveal picture's resource, OUTPUT-stem_reveal.png: frames of the zoom-out as the reveal
// draws them on the 320x100 screen (rows doubled, as the monitor shows them).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "hosts/common/png_writer.h"
#include "machine/monitor.h"
#include "paths.h"

namespace {

void WriteRecords(const std::string& fileName, const std::array<Path, PathCount>& paths) {
    std::vector<uint8_t> bytes;
    for (int p = 0; p < PathCount; ++p) {
        for (const Rect& r : paths[p]) {
            for (int32_t v : {r.x1, r.y1, r.x2, r.y2}) {
                if (v < INT16_MIN || v > INT16_MAX) {
                    throw std::runtime_error("path " + std::to_string(p + 1) +
                                             ": a coordinate leaves the 16-bit range");
                }
                uint16_t u = static_cast<uint16_t>(static_cast<int16_t>(v));
                bytes.push_back(static_cast<uint8_t>(u & 0xff));
                bytes.push_back(static_cast<uint8_t>(u >> 8));
            }
        }
    }
    std::ofstream out(fileName, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

// The chart: x = step (4 pixels a step), y = log2 of the size (48 pixels an octave, 1 to
// 8192). Widths bright, heights dim, one colour a path; grey lines mark 320 and 100 (the
// screen) and steps 160 and 194.
void WriteChart(const std::string& fileName, const std::array<Path, PathCount>& paths) {
    const int stepPx = 4, octavePx = 48, width = StepsPerPath * stepPx + 16,
              height = 13 * octavePx + 16;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
    auto put = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        if (x >= 0 && x < width && y >= 0 && y < height) {
            uint8_t* px = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = r, px[1] = g, px[2] = b;
        }
    };
    auto yOf = [&](double size) {
        return height - 8 - static_cast<int>(std::log2(std::max(size, 1.0)) * octavePx);
    };
    for (int octave = 0; octave <= 13; ++octave) {
        for (int x = 8; x < width - 8; x += 2) {
            put(x, yOf(std::ldexp(1.0, octave)), 40, 40, 40);
        }
    }
    for (double size : {320.0, 100.0}) {
        for (int x = 8; x < width - 8; ++x) {
            put(x, yOf(size), 110, 110, 110);
        }
    }
    for (int step : {160, 194}) {
        for (int y = 8; y < height - 8; ++y) {
            put(8 + (step - 1) * stepPx, y, 110, 110, 110);
        }
    }
    const uint8_t colours[PathCount][3] = {
        {255, 90, 90}, {90, 220, 90}, {90, 140, 255}, {240, 220, 60}, {230, 90, 230}};
    for (int p = 0; p < PathCount; ++p) {
        const uint8_t* c = colours[p];
        for (int i = 0; i < StepsPerPath; ++i) {
            int x = 8 + i * stepPx;
            int yw = yOf(paths[p][i].Width()), yh = yOf(paths[p][i].Height());
            for (int dx = 0; dx < stepPx; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    put(x + dx, yw + dy, c[0], c[1], c[2]);
                    put(x + dx, yh + dy, c[0] / 2, c[1] / 2, c[2] / 2);
                }
            }
        }
    }
    if (!WritePng(fileName, width, height, rgb.data())) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

// Nine frames of path 5, steps 198 down to 160, three across. Each is drawn with the
// blit's mapping (destination column X + j shows source column j * 320 div width, row
// likewise) into the visible 320x100, from the reveal's rectangle (left x1, top y1 + 25,
// width x2 - x1, height (y2 - y1) div 2).
void WriteRevealFrames(const std::string& fileName, const std::string& resource,
                       const Path& reveal) {
    constexpr int PictureW = 320, PictureH = 200, ScreenW = 320, ScreenH = 100;
    std::ifstream in(resource, std::ios::binary);
    std::vector<uint8_t> bytes(768 + PictureW * PictureH);
    if (!in.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()))) {
        throw std::runtime_error("cannot read the reveal picture from " + resource);
    }
    const int steps[] = {198, 196, 193, 190, 186, 180, 172, 165, 160};
    const int width = 3 * ScreenW, height = 3 * 2 * ScreenH;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
    for (int f = 0; f < 9; ++f) {
        const Rect& r = reveal[steps[f] - 1];
        int64_t left = r.x1, top = r.y1 + 25, w = r.Width(), h = r.Height() / 2;
        for (int y = 0; y < ScreenH; ++y) {
            for (int x = 0; x < ScreenW; ++x) {
                uint8_t index = 0;
                int64_t j = x - left, i = y - top;
                if (j >= 0 && j < w && i >= 0 && i < h) {
                    index = bytes[768 + (i * PictureH / h) * PictureW + j * PictureW / w];
                }
                for (int dy = 0; dy < 2; ++dy) {
                    uint8_t* px =
                        &rgb[((static_cast<size_t>((f / 3) * 2 * ScreenH + 2 * y + dy) * width) +
                              (f % 3) * ScreenW + x) *
                             3];
                    for (int k = 0; k < 3; ++k) { // stored blue, green, red
                        px[k] = DacTo8(std::min<uint8_t>(bytes[3 * index + 2 - k], 63));
                    }
                }
            }
        }
    }
    if (!WritePng(fileName, width, height, rgb.data())) {
        throw std::runtime_error("cannot write " + fileName);
    }
}

std::string Stem(const std::string& output) {
    auto dot = output.rfind('.');
    return dot == std::string::npos ? output : output.substr(0, dot);
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool dump = !args.empty() && args.back() == "--dump";
    if (dump) {
        args.pop_back();
    }
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: zoom_paths OUTPUT PATHS_TXT [REVEAL_RESOURCE] [--dump]\n");
        return 64;
    }
    try {
        PathSources sources = ReadPathSources(args[1]);
        std::array<Path, PathCount> paths;
        for (int p = 0; p < PathCount; ++p) {
            paths[p] = BuildPath(p + 1, sources[p]);
        }
        WriteRecords(args[0], paths);
        WriteChart(Stem(args[0]) + ".png", paths);
        if (args.size() == 3) {
            WriteRevealFrames(Stem(args[0]) + "_reveal.png", args[2], paths[PathCount - 1]);
        }
        if (dump) {
            for (int p = 0; p < PathCount; ++p) {
                for (int i = 0; i < StepsPerPath; ++i) {
                    const Rect& r = paths[p][i];
                    std::printf("%d %3d %6d %6d %6d %6d  %5dx%d\n", p + 1, i + 1, r.x1, r.y1, r.x2,
                                r.y2, r.Width(), r.Height());
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zoom_paths: %s\n", e.what());
        return 1;
    }
    return 0;
}
