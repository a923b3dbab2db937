// libFuzzer target: the music module, loaded and played by the player from the fuzzer's bytes;
// and the player's look at a header held to libopenmpt's full load.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_runs.h"

namespace {

const std::vector<uint8_t>& OwnModule() {
    static const std::vector<uint8_t> bytes = [] {
        std::ifstream in(TOVRA_MODULE_FILE, std::ios::binary);
        std::vector<uint8_t> read((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
        if (read.empty()) {
            std::fprintf(stderr, "module look: %s is missing\n", TOVRA_MODULE_FILE);
            std::abort();
        }
        return read;
    }();
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string mistake = ModuleLookMistake(data, size, OwnModule());
    if (!mistake.empty()) {
        std::fprintf(stderr, "module look: sure of %s, which the mixer does not play\n",
                     mistake.c_str());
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
