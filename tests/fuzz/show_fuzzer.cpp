// libFuzzer target: the whole show, run on a resource block made of the fuzzer's bytes.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/fuzz_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int status = RunShowOnBlock(data, size);
    if (status != ShowStatus) {
        std::fprintf(stderr, "the show ended with status %d, not %d\n", status, ShowStatus);
        std::abort();
    }
    return 0;
}
