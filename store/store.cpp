// The store: the program's own file and where its six resources lie in the appended block.
#include "store/store.h"

const char OwnFileName[] = "tovrainv.exe";
FileRec ResourceFile;

// Taken from the absolute table rather than written out again: a second copy of the same
// six spacings in the program image would be a second match for the build step that finds
// and fixes the absolute table, and the spacings are the same before and after that fix.
const int32_t ResourceBlockOffsets[6] = {
    ResourceOffsets[0] - ResourceOffsets[0], ResourceOffsets[1] - ResourceOffsets[0],
    ResourceOffsets[2] - ResourceOffsets[0], ResourceOffsets[3] - ResourceOffsets[0],
    ResourceOffsets[4] - ResourceOffsets[0], ResourceOffsets[5] - ResourceOffsets[0],
};
