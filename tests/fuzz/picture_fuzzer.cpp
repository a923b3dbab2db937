// libFuzzer target: a picture for the invitation maker, decoded, turned as its Exif tag says,
// cropped and scaled to both places from the fuzzer's bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/invitation_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string mistake = PictureFitMistake(data, size);
    if (!mistake.empty()) {
        std::fprintf(stderr, "picture fit: %s\n", mistake.c_str());
        std::abort();
    }
    return 0;
}
