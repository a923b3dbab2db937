// Sixteen bytes of memory as one value: two 64-bit words side by side, stored, compared and
// combined at once (in one vector register where the machine has them).
#pragma once

#include <cstdint>

using WordPair = uint64_t __attribute__((vector_size(16)));
