// The blitters timed beside two yardsticks: memcpy of as many bytes as the blit makes
// visible, and pixman's nearest-neighbour scaling of an a8 image into a 320-wide a8 image of
// the same visible area. The blits run on the VGA model behind the headless monitor, as the
// program does. The last lines give, per case, our time divided by each yardstick's: first
// for the blitter (the monitor's folding of the drawn pixels kept out of the timing where it
// can be: after the last blit of an iteration, not between the glyphs of a page), then, with
// "+monitor", as the program pays it. A "changing" case draws two bitmaps in turn, each shown
// before the next, so that every draw changes what the monitor sees.
#include <benchmark/benchmark.h>
#include <pixman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "display/blit.h"
#include "display/modes.h"
#include "hosts/headless/headless_host.h"
#include "machine/host.h"
#include "machine/monitor.h"
#include "machine/runtime.h"
#include "machine/vga.h"

namespace {

enum class Kind { Linear, Planar };

struct Placement {
    int16_t X, Y, DestWidth, DestHeight;
};

struct BenchCase {
    const char* Name;
    Kind Target;
    int16_t SourceWidth, SourceHeight;
    std::vector<Placement> Draws; // one blit each
    size_t VisibleBytes;
    bool Changing = false; // two bitmaps in turn, so that every draw changes the picture
};

// The text page: ten lines of 14 to 25 glyphs, 12x14 each, lines 25 rows apart from row 100.
std::vector<Placement> GlyphPage() {
    const int lengths[10] = {14, 15, 18, 19, 20, 25, 25, 25, 25, 25};
    std::vector<Placement> page;
    for (int line = 0; line < 10; ++line) {
        for (int column = 0; column < lengths[line]; ++column) {
            page.push_back(
                {static_cast<int16_t>(12 * column), static_cast<int16_t>(25 * line + 100), 12, 14});
        }
    }
    return page;
}

const std::vector<BenchCase>& Cases() {
    static const std::vector<BenchCase> cases = {
        {"linear_320x200_copy", Kind::Linear, 320, 200, {{0, 0, 320, 200}}, 64000},
        {"linear_320x200_zoom_6398x1999",
         Kind::Linear,
         320,
         200,
         {{-3039, -1424, 6398, 1999}},
         64000},
        {"linear_320x200_to_320x100", Kind::Linear, 320, 200, {{0, 0, 320, 100}}, 32000},
        {"linear_sprite_91x34_zoom_3158x338",
         Kind::Linear,
         91,
         34,
         {{-1419, -119, 3158, 338}},
         64000},
        {"planar_picture_179x203", Kind::Planar, 179, 203, {{141, 0, 179, 203}}, 36337},
        {"planar_picture_179x203_changing",
         Kind::Planar,
         179,
         203,
         {{141, 0, 179, 203}},
         36337,
         true},
        {"planar_glyph_page_211x12x14", Kind::Planar, 12, 14, GlyphPage(), 211 * 12 * 14},
        // As a page turn draws: every glyph over a different one.
        {"planar_glyph_page_211x12x14_changing", Kind::Planar, 12, 14, GlyphPage(), 211 * 12 * 14,
         true},
    };
    return cases;
}

std::vector<uint8_t> RandomBitmap(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(rng());
    }
    return bytes;
}

void PrepareMachine(Kind kind) {
    HeadlessOptions options;
    options.EchoFd = -1;
    HeadlessPowerOn(options);
    if (kind == Kind::Linear) {
        SetStandardMode();
    } else {
        SetPlanarMode();
    }
}

void DrawCase(const BenchCase* c, const uint8_t* bitmap) {
    for (const Placement& p : c->Draws) {
        if (c->Target == Kind::Linear) {
            ScaleBlitLinear(p.X, p.Y, p.DestWidth, p.DestHeight, c->SourceWidth, c->SourceHeight,
                            bitmap);
        } else {
            ScaleBlitPlanar(p.X, p.Y, p.DestWidth, p.DestHeight, c->SourceWidth, c->SourceHeight,
                            bitmap);
        }
    }
    benchmark::ClobberMemory();
}

// With FOLD_APART, the monitor's look at what the previous iteration drew is taken out of the
// timed part (it happens at the next stand-in call, the start of the next blit): what is left
// is the blitter and the window calls it makes, timed by the steady clock around the draws
// (pausing the benchmark's own timer costs about a microsecond, as much as a blit). Without,
// the time is what the program pays. A changing case's picture is shown after each draw, out
// of the timing, as the show's draw over black finds nothing pending: otherwise every draw
// would wait for a refresh.
void Ours(benchmark::State& state, const BenchCase* c, bool foldApart) {
    PrepareMachine(c->Target);
    const size_t size = static_cast<size_t>(c->SourceWidth) * c->SourceHeight;
    const std::vector<uint8_t> bitmaps[2] = {RandomBitmap(size, 1), RandomBitmap(size, 4)};
    size_t turn = 0;
    for (auto _ : state) {
        const uint8_t* bitmap = bitmaps[turn].data();
        turn ^= c->Changing ? 1 : 0;
        if (foldApart || c->Changing) {
            const auto start = std::chrono::steady_clock::now();
            DrawCase(c, bitmap);
            if (!foldApart) {
                MonitorSettle();
            }
            const auto end = std::chrono::steady_clock::now();
            MonitorSettle();
            if (c->Changing) {
                HostAwaitRefresh();
            }
            state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        } else {
            DrawCase(c, bitmap);
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->VisibleBytes));
}

void Memcpy(benchmark::State& state, const BenchCase* c) {
    const std::vector<uint8_t> from = RandomBitmap(c->VisibleBytes, 2);
    std::vector<uint8_t> to(c->VisibleBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->VisibleBytes));
}

void Pixman(benchmark::State& state, const BenchCase* c) {
    // pixman wants rows padded to 4 bytes.
    const int sourceStride = (c->SourceWidth + 3) / 4 * 4;
    std::vector<uint8_t> source =
        RandomBitmap(static_cast<size_t>(sourceStride) * c->SourceHeight, 3);
    const int destRows = c->Target == Kind::Linear ? 200 : 480;
    std::vector<uint32_t> dest(320 * destRows / 4);
    pixman_image_t* src =
        pixman_image_create_bits(PIXMAN_a8, c->SourceWidth, c->SourceHeight,
                                 reinterpret_cast<uint32_t*>(source.data()), sourceStride);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8, 320, destRows, dest.data(), 320);
    pixman_image_set_filter(src, PIXMAN_FILTER_NEAREST, nullptr, 0);
    // All draws of a case have the same size, hence one transform (destination to source).
    const Placement& first = c->Draws.front();
    pixman_transform_t t;
    pixman_transform_init_scale(
        &t, pixman_double_to_fixed(static_cast<double>(c->SourceWidth) / first.DestWidth),
        pixman_double_to_fixed(static_cast<double>(c->SourceHeight) / first.DestHeight));
    pixman_image_set_transform(src, &t);
    for (auto _ : state) {
        for (const Placement& p : c->Draws) {
            // The visible part of the rectangle, with the clipped offset into the source.
            const int x0 = std::max<int>(0, p.X), y0 = std::max<int>(0, p.Y);
            const int x1 = std::min<int>(320, p.X + p.DestWidth);
            const int y1 = std::min<int>(destRows, p.Y + p.DestHeight);
            pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, x0 - p.X, y0 - p.Y, 0, 0, x0,
                                     y0, x1 - x0, y1 - y0);
        }
        benchmark::DoNotOptimize(dest.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c->VisibleBytes));
    pixman_image_unref(src);
    pixman_image_unref(dst);
}

// Keeps each run's time per iteration for the summary, and prints as usual.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    explicit SummaryReporter(OutputOptions options) : ConsoleReporter(options) {}
    std::map<std::string, double> Times; // nanoseconds per iteration, by run name

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
                std::string name = run.benchmark_name();
                const std::string manual = "/manual_time";
                if (name.size() > manual.size() &&
                    name.compare(name.size() - manual.size(), manual.size(), manual) == 0) {
                    name.resize(name.size() - manual.size());
                }
                Times[name] = run.GetAdjustedRealTime() *
                              benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                              benchmark::GetTimeUnitMultiplier(run.time_unit);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Called by main before the library reads the arguments; returns the table's options. A
// reporter of our own does not get the library's --benchmark_color, so the same choice is
// made here: colour only on a terminal (auto, the default), or as the option says.
benchmark::ConsoleReporter::OutputOptions ReporterOptions(int argc, char** argv) {
    std::string color = "auto";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--benchmark_color=", 0) == 0) {
            color = arg.substr(arg.find('=') + 1);
        }
    }
    bool colored = false;
    if (color == "auto") {
        const char* term = std::getenv("TERM");
        colored = isatty(STDOUT_FILENO) && term && std::strcmp(term, "dumb") != 0;
    } else {
        colored = color == "true" || color == "yes" || color == "1";
    }
    return colored ? benchmark::ConsoleReporter::OO_ColorTabular
                   : benchmark::ConsoleReporter::OO_Tabular;
}

} // namespace

int main(int argc, char** argv) {
    for (const BenchCase& c : Cases()) {
        benchmark::RegisterBenchmark((std::string(c.Name) + "/ours").c_str(), Ours, &c, true)
            ->UseManualTime();
        auto* withMonitor = benchmark::RegisterBenchmark(
            (std::string(c.Name) + "/ours+monitor").c_str(), Ours, &c, false);
        if (c.Changing) {
            withMonitor->UseManualTime();
        }
        benchmark::RegisterBenchmark((std::string(c.Name) + "/memcpy").c_str(), Memcpy, &c);
        benchmark::RegisterBenchmark((std::string(c.Name) + "/pixman").c_str(), Pixman, &c);
    }
    SummaryReporter reporter(ReporterOptions(argc, argv));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    std::printf("\n");
    for (const BenchCase& c : Cases()) {
        const std::string name = c.Name;
        auto time = [&](const char* what) {
            auto it = reporter.Times.find(name + "/" + what);
            return it == reporter.Times.end() ? 0.0 : it->second;
        };
        const double memcpyTime = time("memcpy"), pixman = time("pixman");
        for (const char* variant : {"ours", "ours+monitor"}) {
            const bool alone = std::string(variant) == "ours";
            const double ours = time(variant);
            if (ours > 0 && memcpyTime > 0 && pixman > 0) {
                std::printf("%s%s memcpy=%.2f pixman=%.2f\n", c.Name, alone ? "" : "+monitor",
                            ours / memcpyTime, ours / pixman);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
