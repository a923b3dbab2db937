/*
 * Builds the starting inputs of both fuzz targets, mostly by taking one good file and spoiling it
 * in a single way: cut short, lengthened by a byte, or with chosen bytes overwritten. The two
 * public functions check the length of that file first, and the helpers rely on it, since they
 * write at fixed offsets without a bounds check. A seed helper hands back a changed copy, so no
 * seed builds on another. The module list ends with the lookalikes, which a separate function
 * makes.
 */
#include "tests/fuzz/fuzz_seeds.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

#include "music/module_file.h"
#include "store/store.h"

namespace {

constexpr size_t PaletteBytes = 768;
constexpr size_t PageTextBytes = 1266;
constexpr size_t ZoomRecordBytes = 8;
constexpr size_t SampleLengthAt = 20 + 22; // of slot 1; the slots are 30 bytes apart

size_t BlockOffset(int resource) {
    return static_cast<size_t>(ResourceBlockOffsets[resource]);
}

// A length beyond the end is clamped, so the whole input comes back rather than a read past it.
std::vector<uint8_t> Cut(const std::vector<uint8_t>& bytes, size_t keep) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::min(keep, bytes.size()));
}

// Low byte first: -25 is 0xFFE7 and is stored as E7 FF. The caller sees to it that at + 1 lies
// inside the bytes.
void Put16(std::vector<uint8_t>& bytes, size_t at, int16_t value) {
    bytes[at] = static_cast<uint8_t>(static_cast<uint16_t>(value));
    bytes[at + 1] = static_cast<uint8_t>(static_cast<uint16_t>(value) >> 8);
}

// Zoom rectangles at the ends of 16 bits and on the edges of the screen and the clipping.
std::vector<uint8_t> PathsAtLimits(std::vector<uint8_t> block) {
    const int16_t rects[][4] = {
        {-32768, -32768, 32767, 32767},
        {32767, 32767, -32768, -32768},
        {0, 0, 0, 0},
        {0, -25, 320, 175},
        {-16384, -16384, 16383, 16383},
        {160, 50, 161, 51},
        {319, 199, 32767, 32767},
        {-32768, 0, -32767, 1},
        {0, 0, 16383, 16383},
        {-1, -1, 320, 200},
    };
    // Whatever lies between the offset and the end of the block counts as records; the division
    // drops a partial last one, so the writes stay inside.
    const size_t records = (block.size() - BlockOffset(ZoomPathResource)) / ZoomRecordBytes;
    for (size_t r = 0; r < records; ++r) {
        const size_t at = BlockOffset(ZoomPathResource) + r * ZoomRecordBytes;
        for (int k = 0; k < 4; ++k) {
            // The ten rows repeat over the records: record 12 gets row 2, the rectangle of zeros.
            Put16(block, at + 2 * k, rects[r % std::size(rects)][k]);
        }
    }
    return block;
}

// Glyph numbers outside 1..42 among the stored ones.
std::vector<uint8_t> TextOutOfRange(std::vector<uint8_t> block) {
    const uint8_t numbers[] = {0, 43, 255, 42, 1, 41, 128};
    // The seven numbers repeat, which puts valid and invalid ones side by side throughout the
    // text.
    for (size_t i = 0; i < PageTextBytes; ++i) {
        block[BlockOffset(PageTextResource) + i] = numbers[i % std::size(numbers)];
    }
    return block;
}

// Every stored palette byte at 255, far above the DAC's 63.
std::vector<uint8_t> BrightPalettes(std::vector<uint8_t> block) {
    for (int resource : {PlanarPictureResource, RevealPictureResource, TitleResource}) {
        std::fill_n(block.begin() + static_cast<ptrdiff_t>(BlockOffset(resource)), PaletteBytes,
                    uint8_t{255});
    }
    return block;
}

std::vector<uint8_t> WithByte(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
}

// Every sample slot 65535 words long: a module far larger than the heap.
std::vector<uint8_t> LongestSamples(std::vector<uint8_t> module) {
    // The last slot, 30, has its length at 42 + 900 = 942. Both bytes are 0xFF, so their order
    // does not matter.
    for (size_t slot = 0; slot < 31; ++slot) {
        module[SampleLengthAt + 30 * slot] = 0xFF;
        module[SampleLengthAt + 30 * slot + 1] = 0xFF;
    }
    return module;
}

} // namespace

std::vector<FuzzSeed> ShowSeeds(const std::vector<uint8_t>& block) {
    // The exact size matters because the offsets come from a fixed table: with a shorter block the
    // helpers would write past its end.
    if (block.size() != static_cast<size_t>(ResourceBlockSize)) {
        throw std::invalid_argument("the block is not 133854 bytes");
    }
    std::vector<uint8_t> longer = block;
    longer.push_back(0xFF);
    std::vector<FuzzSeed> seeds = {
        {"block", block},
        {"empty", {}},
        {"one-byte", Cut(block, 1)},
        {"one-short", Cut(block, block.size() - 1)},
        {"one-over", longer},
        {"inside-reveal-picture", Cut(block, BlockOffset(RevealPictureResource) + 30000)},
        {"paths-at-limits", PathsAtLimits(block)},
        {"text-out-of-range", TextOutOfRange(block)},
        {"bright-palettes", BrightPalettes(block)},
    };
    // Each of these blocks stops where the resource would begin, leaving not one byte of it.
    for (int resource = 1; resource <= ZoomPathResource; ++resource) {
        seeds.push_back(
            {"before-resource-" + std::to_string(resource), Cut(block, BlockOffset(resource))});
    }
    return seeds;
}

std::vector<FuzzSeed> ModuleSeeds(const std::vector<uint8_t>& module) {
    // Anything longer than the header and one pattern keeps the single-byte changes within the
    // header and makes the cuts below real ones.
    if (module.size() <= ModuleHeaderBytes + ModulePatternBytes) {
        throw std::invalid_argument("the module is too short");
    }
    std::vector<FuzzSeed> seeds = {
        {"module", module},
        {"empty", {}},
        {"one-byte", Cut(module, 1)},
        {"header-one-short", Cut(module, ModuleHeaderBytes - 1)},
        {"header-only", Cut(module, ModuleHeaderBytes)},
        {"inside-first-pattern", Cut(module, ModuleHeaderBytes + ModulePatternBytes / 2)},
        {"one-short", Cut(module, module.size() - 1)},
        {"song-length-0", WithByte(module, ModuleSongLengthAt, 0)},
        {"song-length-128", WithByte(module, ModuleSongLengthAt, 128)},
        {"song-length-129", WithByte(module, ModuleSongLengthAt, 129)},
        {"restart-inside-song", WithByte(module, ModuleRestartAt, 1)},
        {"highest-pattern-127", WithByte(module, ModuleOrderListAt + 127, 127)},
        {"highest-pattern-255", WithByte(module, ModuleOrderListAt + 127, 255)},
        {"longest-samples", LongestSamples(module)},
    };
    for (FuzzSeed& seed : ModuleLookalikeSeeds(module)) {
        seeds.push_back(std::move(seed));
    }
    return seeds;
}
