// The seed corpora of the fuzz targets: the generated block and module, and hand-cut files
// at the edges (empty, one byte, cut at the places that matter, values at their limits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FuzzSeed {
    std::string Name;
    std::vector<uint8_t> Bytes;
};

// Called by the seed tool and the replay; BLOCK is the generated 133854-byte block.
std::vector<FuzzSeed> ShowSeeds(const std::vector<uint8_t>& block);
// Called by the seed tool and the replay; MODULE is the generated tovra.mod.
std::vector<FuzzSeed> ModuleSeeds(const std::vector<uint8_t>& module);
// Called by ModuleSeeds and the module player's tests; MODULE is the generated tovra.mod.
std::vector<FuzzSeed> ModuleLookalikeSeeds(const std::vector<uint8_t>& module);
// Called by the seed tool and the replay: the picture fuzzer's seeds, made in memory.
std::vector<FuzzSeed> PictureSeeds();
