// libFuzzer target: the music module, loaded and played by the player from the fuzzer's bytes;
// and the player's look at a header held to libopenmpt's full load of the same bytes.
#include <cstdio>
#include <cstdlib>

#include "platform/modplayer.h"
#include "tests/fuzz/fuzz_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto bytes = static_cast<uint32_t>(size);
    if (ModPlayerSureToLoad(data, bytes) && !ModPlayerMixerLoads(data, bytes)) {
        std::fprintf(stderr, "module look: sure of %zu bytes the mixer does not play\n", size);
        std::abort();
    }
    const ModuleRun run = PlayModuleFile(data, size);
    if (!SoundModuleRun(run)) {
        std::fprintf(stderr, "module run: statuses %d and %d, %d channels, heap %s\n", run.Status,
                     run.SecondStatus, run.Channels, run.HeapWhole ? "whole" : "not given back");
        std::abort();
    }
    return 0;
}
