// Module seeds on the edges of what libopenmpt plays as a four-channel ProTracker module: the
// module with the start of another format's header or a container's, sample headers around the
// ProTracker reader's limit of impossible values, and a converted 669 file at and around the
// length that makes it eight channels.
#include <algorithm>
#include <cstring>
#include <string>

#include "music/module_file.h"
#include "tests/fuzz/fuzz_seeds.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t SampleHeadersAt = 20;
constexpr size_t SampleHeaderBytes = 30;
constexpr int SampleSlots = 31;
constexpr size_t TagAt = 1080;

void Put(Bytes& m, size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), m.begin() + static_cast<std::ptrdiff_t>(at));
}

void PutLe16(Bytes& m, size_t at, uint16_t v) {
    m[at] = static_cast<uint8_t>(v);
    m[at + 1] = static_cast<uint8_t>(v >> 8);
}

uint8_t* SampleHeader(Bytes& m, int slot) {
    return m.data() + SampleHeadersAt + SampleHeaderBytes * static_cast<size_t>(slot);
}

Bytes XmHeader(Bytes m) {
    Put(m, 0, "Extended Module: ");
    m[37] = 0x1A;
    PutLe16(m, 58, 0x0104); // version
    PutLe16(m, 64, 1);      // orders
    PutLe16(m, 68, 8);      // channels
    PutLe16(m, 70, 1);      // patterns
    PutLe16(m, 72, 1);      // instruments
    return m;
}

Bytes S3mHeader(Bytes m) {
    m[28] = 0x1A;
    m[29] = 0x10;      // a module
    PutLe16(m, 32, 2); // orders
    PutLe16(m, 34, 1); // samples
    PutLe16(m, 36, 1); // patterns
    PutLe16(m, 42, 2); // unsigned samples
    Put(m, 44, "SCRM");
    return m;
}

Bytes StmHeader(Bytes m) {
    Put(m, 20, "!Scream!");
    m[28] = 0x1A;
    m[29] = 2; // a module
    m[30] = 2; // version 2.21
    m[31] = 21;
    m[33] = 1;  // patterns
    m[34] = 64; // global volume
    return m;
}

Bytes MmcmpContainer(Bytes m) {
    Put(m, 0, "ziRCONia");
    PutLe16(m, 8, 14);     // the rest of the header
    PutLe16(m, 10, 0x131); // version
    PutLe16(m, 12, 1);     // blocks
    PutLe16(m, 14, 4096);  // unpacked size
    PutLe16(m, 18, 24);    // block table
    return m;
}

Bytes Pp20Container(Bytes m) {
    Put(m, 0, "PP20");
    std::fill_n(m.begin() + 4, 4, uint8_t{9}); // efficiency
    return m;
}

Bytes UnrealPackage(Bytes m) {
    Put(m, 0, "\xC1\x83\x2A\x9E");
    return m;
}

// Every sample with a volume above 64 and a loop from 0, the first FINETUNED with a finetune
// above 15: 31 + FINETUNED values the ProTracker reader counts as impossible.
Bytes ImpossibleValues(Bytes m, int finetuned) {
    for (int s = 0; s < SampleSlots; ++s) {
        uint8_t* h = SampleHeader(m, s);
        h[24] = s < finetuned ? 16 : 0;
        h[25] = 65;
        h[26] = h[27] = 0;
    }
    return m;
}

// A converted 669 file: no finetune, volume 64, restart 0, one sample of 64 bytes, every order
// entry pattern 0, and EXTRA bytes beyond one four-channel pattern. With one more pattern's
// worth it is as long as a file of eight-channel patterns.
Bytes ConvertedFrom669(size_t extra) {
    Bytes m(ModuleHeaderBytes + ModulePatternBytes + extra + 64, 0);
    Put(m, 0, "six six nine");
    SampleHeader(m, 0)[23] = 32; // words
    SampleHeader(m, 0)[25] = 64;
    m[ModuleSongLengthAt] = 1;
    Put(m, TagAt, "M.K.");
    return m;
}

} // namespace

std::vector<FuzzSeed> ModuleLookalikeSeeds(const std::vector<uint8_t>& module) {
    return {
        {"xm-header", XmHeader(module)},
        {"s3m-header", S3mHeader(module)},
        {"stm-header", StmHeader(module)},
        {"mmcmp-container", MmcmpContainer(module)},
        {"pp20-container", Pp20Container(module)},
        {"unreal-package", UnrealPackage(module)},
        {"impossible-values-40", ImpossibleValues(module, 9)},
        {"impossible-values-41", ImpossibleValues(module, 10)},
        {"669-eight-channel-length", ConvertedFrom669(ModulePatternBytes)},
        {"669-one-short", ConvertedFrom669(ModulePatternBytes - 1)},
        {"669-two-short", ConvertedFrom669(ModulePatternBytes - 2)},
    };
}
