// libFuzzer target: the music module, loaded and played by the player from the fuzzer's bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const ModuleRun run = PlayModuleFile(data, size);
    if (!SoundModuleRun(run)) {
        std::fprintf(stderr, "module run: statuses %d and %d, %d channels, heap %s\n", run.Status,
                     run.SecondStatus, run.Channels, run.HeapWhole ? "whole" : "not given back");
        std::abort();
    }
    return 0;
}
