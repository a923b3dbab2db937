// The absolute file positions of the six resources, for a block behind an image of 25104
// bytes. This table stays alone in its unit, so that no other code can fold its values into
// instructions: the build finds these 24 bytes in each linked program and rewrites them to
// where the block really lies behind that image (tools/append_block.cpp).
#include "store/store.h"

extern const int32_t ResourceOffsets[6] = {25104, 62209, 126977, 142884, 149772, 151038};
