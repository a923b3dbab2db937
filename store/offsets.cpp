// The absolute file positions of the six resources, for a block behind an image of 25104
// bytes. The build finds these 24 bytes in each linked program and rewrites them to where the
// block really lies behind that image (tools/append_block.cpp), so no code may fold their
// values into instructions: the table stays alone in its unit and is read as volatile, which
// also holds when the optimiser sees the whole program at link time.
#include "store/store.h"

extern const volatile int32_t ResourceOffsets[6] = {25104, 62209, 126977, 142884, 149772, 151038};
