// The invitation maker's two readers of a user's files, run from bytes as the block builder
// meets them: a picture (decoded, turned, cropped and scaled to both places) and a module
// (checked). The fuzz targets and the suite's replay of their findings share these runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The most pixels a picture may have in a fuzz run: enough for every kind of picture, few
// enough that a run stays short.
constexpr uint64_t FuzzPicturePixels = 1u << 22;

// Called by the picture fuzzer and the replay; decodes PICTURE (SIZE bytes) and fills both
// places from it. Returns what went wrong ("" when nothing): a decoded picture without
// pixels, a refusal without exactly one fault naming the file, or a filled place of the
// wrong size or with a colour outside 0..1.
std::string PictureFitMistake(const uint8_t* picture, size_t size);

// Called by the module-check fuzzer and the replay; checks MODULE (SIZE bytes) and plays it
// as the program would. Returns what went wrong ("" when nothing): a verdict other than the
// program's (taken exactly when LoadAndPlay starts it as four channels), or a refusal without
// exactly one fault naming the file.
std::string ModuleCheckMistake(const uint8_t* module, size_t size);
