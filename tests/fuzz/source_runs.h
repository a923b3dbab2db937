// The invitation source reader run from the fuzzer's bytes, for the source fuzz target and the
// suite's replay of its findings and seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_seeds.h"

// Called by the source fuzzer and the replay. Reads SOURCE (SIZE bytes) as an invitation
// source, lays out its pages (blank where it gives none) and numbers them by
// the glyphs the block would store; returns what broke a promise of theirs (a line of the
// wrong length, a character outside the font, a fault without its place, a page text that does
// not read back), or "" when nothing. The title is not painted: the painter's cost per run
// would starve the fuzzer, and its input is only the four words the reader hands it.
std::string SourceReadMistake(const uint8_t* source, size_t size);

// Called by make_seeds and the replay: our own source and hand-cut ones in every form the
// reader knows, good and bad.
std::vector<FuzzSeed> SourceSeeds();
