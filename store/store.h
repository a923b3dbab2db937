// The resource block appended to the program's own file: six resources back to back,
// found through a table of absolute file offsets that the build fixes.
#pragma once

#include <cstdint>

#include "machine/runtime.h"

extern const char OwnFileName[]; // "tovrainv.exe", looked up in the current directory
extern const volatile int32_t ResourceOffsets[6]; // absolute file positions of the resources,
                                                  // patched into the linked program
extern FileRec ResourceFile;                      // the one file every store visit reads through

// Resource indexes.
enum : int {
    PlanarPictureResource = 0,
    RevealPictureResource = 1,
    TitleResource = 2,
    FontResource = 3,
    PageTextResource = 4,
    ZoomPathResource = 5,
};

// Offsets of the resources from the block's first byte, and the block's length.
extern const int32_t ResourceBlockOffsets[6]; // 0, 37105, 101873, 117780, 124668, 125934
constexpr int32_t ResourceBlockSize = 133854;
