// Telling from a module's header that libopenmpt will play it as the four channels of a
// ProTracker module, without building a mixer (the first one a process builds costs it the
// resampler tables, more than the rest of a run that never mixes).
//
// libopenmpt unwraps its containers, then tries its module formats in a fixed order and takes
// the first that reads the bytes; its ProTracker reader comes late in that order. The bytes
// are sure to be ours when all of this holds, and any doubt is a "no":
//  - the library is the release these rules were read from;
//  - the ProTracker reader takes them: at least the header, one of the four four-channel tags
//    at 1080, and few enough impossible values in the sample headers;
//  - it reads them as four channels: an "M.K." file shaped like a Mod's Grave one (no
//    finetune, volume 64 on every sample that has a length, restart 0, and exactly as long as
//    eight-channel patterns would make it) may be read as eight;
//  - no container and no other format claims them. libopenmpt's own probe of the headers says
//    so for a copy whose tag is spoiled, so that the ProTracker probe keeps out of it. Its
//    probes never read what lies at 1080..1083 except the Unreal package's, which looks up a
//    name anywhere in the file: a package's magic is a doubt by itself. A probe that claims
//    the copy for a format tried after ProTracker only makes a doubt too many.
#include <algorithm>
#include <cstring>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <vector>

#include "machine/modplayer.h"
#include "machine/module_layout.h"

namespace {

constexpr uint32_t LibraryRelease = 0x0006; // major << 8 | minor, as the rules were read from
constexpr uint32_t EightChannelPatternBytes = 2048;
// The ProTracker reader refuses a file whose sample headers hold more impossible values.
constexpr uint32_t MostImpossibleValues = 40;

constexpr uint8_t UnrealPackageMagic[] = {0xC1, 0x83, 0x2A, 0x9E};

struct SampleHeader {
    uint32_t Words;
    uint8_t Finetune, Volume;
    uint32_t LoopStart; // in words
};

SampleHeader SampleAt(const uint8_t* module, int slot) {
    const uint8_t* h = module + ModuleSampleHeadersAt + slot * ModuleSampleHeaderBytes;
    return {static_cast<uint32_t>(h[ModuleSampleLengthAt] << 8 | h[ModuleSampleLengthAt + 1]),
            h[24], h[25], static_cast<uint32_t>(h[26] << 8 | h[27])};
}

// A volume above 64, a finetune above 15, a loop starting beyond twice the length: one each.
bool FewImpossibleValues(const uint8_t* module) {
    uint32_t impossible = 0;
    for (int s = 0; s < ModuleSampleSlots; ++s) {
        const SampleHeader h = SampleAt(module, s);
        impossible += (h.Volume > 64) + (h.Finetune > 15) + (h.LoopStart > 2 * h.Words);
    }
    return impossible <= MostImpossibleValues;
}

bool ShapedLikeEightChannels(const uint8_t* module, uint32_t size) {
    if (std::memcmp(module + ModuleTagAt, "M.K.", 4) != 0 || module[ModuleRestartAt] != 0) {
        return false;
    }
    uint64_t sampleBytes = 0;
    for (int s = 0; s < ModuleSampleSlots; ++s) {
        const SampleHeader h = SampleAt(module, s);
        if (h.Finetune != 0 || (h.Words > 0 && h.Volume != 64)) {
            return false;
        }
        sampleBytes += 2 * h.Words;
    }
    // Patterns counted as that reader counts them: up to the highest below 128 in the list.
    uint64_t patterns = 0;
    for (int i = 0; i < ModuleOrderListEntries; ++i) {
        const uint8_t p = module[ModuleOrderListAt + i];
        patterns = p < 128 ? std::max<uint64_t>(patterns, p + 1u) : patterns;
    }
    return sampleBytes != 0 &&
           ModuleHeaderBytes + sampleBytes + patterns * EightChannelPatternBytes == (size & ~1u);
}

bool NoOtherFormatClaims(const uint8_t* module, uint32_t size) {
    if (std::memcmp(module, UnrealPackageMagic, sizeof UnrealPackageMagic) == 0) {
        return false;
    }
    const size_t probed =
        std::min<size_t>(size, std::max<size_t>(openmpt::probe_file_header_get_recommended_size(),
                                                ModuleHeaderBytes));
    std::vector<uint8_t> copy(module, module + probed);
    // No tag of any MOD variant; in pattern data, as a 15-sample module's reader would see it,
    // a note that cannot be.
    std::fill_n(copy.begin() + ModuleTagAt, 4, uint8_t{0xFF});
    try {
        return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, copy.data(),
                                          copy.size(),
                                          size) == openmpt::probe_file_header_result_failure;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool ModPlayerSureToLoad(const uint8_t* module, uint32_t size) {
    return (openmpt::get_library_version() >> 16) == LibraryRelease && module != nullptr &&
           size >= ModuleHeaderBytes && ModuleFourChannelTag(module) &&
           FewImpossibleValues(module) && !ShapedLikeEightChannels(module, size) &&
           NoOtherFormatClaims(module, size);
}
