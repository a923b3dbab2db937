// The cost of the music: one minute of the show's module mixed at the highest menu rate, as a
// share of one core over that minute.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "hosts/headless/headless_host.h"
#include "machine/host.h" // AudioSource
#include "machine/modplayer.h"
#include "machine/runtime.h"

namespace {

constexpr uint32_t Rate = 32000;
constexpr uint32_t Seconds = 60;
constexpr uint32_t Chunk = 1024; // about what the window host's audio thread asks for at a time

std::vector<uint8_t> ReadModuleFile() {
    std::ifstream in(TOVRA_BUILD_DIR "/tovra.mod", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void MixOneMinute(benchmark::State& state) {
    std::vector<uint8_t> module = ReadModuleFile();
    if (module.size() < 1084) {
        state.SkipWithError("no " TOVRA_BUILD_DIR "/tovra.mod: build the program first");
        return;
    }
    // On the headless host, with the player's output closed: the loop below pulls the source
    // itself, as the window host's audio thread would.
    HeadlessReset({});
    std::vector<int16_t> out(Chunk * 2);
    for (auto _ : state) {
        state.PauseTiming();
        ModPlayerReset();
        auto* block = static_cast<uint8_t*>(HeapTryGet(static_cast<uint32_t>(module.size())));
        std::memcpy(block, module.data(), module.size());
        ModPlayerSetup setup;
        setup.Rate = Rate;
        setup.ToOutput = false;
        bool started = ModPlayerStart(block, static_cast<uint32_t>(module.size()), setup);
        if (started) {
            ModPlayerSource()->Prepare(); // the mixer built, as a host does before it pulls
        }
        state.ResumeTiming();
        if (!started) {
            state.SkipWithError("the module does not play");
            break;
        }
        AudioSource* source = ModPlayerSource();
        for (uint32_t done = 0; done < Rate * Seconds; done += Chunk) {
            source->Render(out.data(), Chunk);
        }
        benchmark::DoNotOptimize(out.data());
    }
    ModPlayerReset();
    // Seconds of work per iteration over the 60 s of music it makes, in per cent.
    state.counters["core_percent"] =
        benchmark::Counter(Seconds / 100.0, benchmark::Counter::kIsIterationInvariantRate |
                                                benchmark::Counter::kInvert);
}

} // namespace

// The mixing is measured without a sound output: the benchmark pulls the source itself.
BENCHMARK(MixOneMinute)->Unit(benchmark::kMillisecond)->UseRealTime();

// The suite's entry point, unless another case file brings one.
__attribute__((weak)) int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
