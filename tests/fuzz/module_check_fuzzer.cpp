// libFuzzer target: a module for the invitation maker, checked, and held to the verdict the
// program's own start gives on the same bytes.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/invitation_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string mistake = ModuleCheckMistake(data, size);
    if (!mistake.empty()) {
        std::fprintf(stderr, "module check: %s\n", mistake.c_str());
        std::abort();
    }
    return 0;
}
