// libFuzzer target: an invitation source from the fuzzer's bytes, read, its pages laid out and
// numbered by the glyphs the block would store.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/source_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string mistake = SourceReadMistake(data, size);
    if (!mistake.empty()) {
        std::fprintf(stderr, "source read: %s\n", mistake.c_str());
        std::abort();
    }
    return 0;
}
