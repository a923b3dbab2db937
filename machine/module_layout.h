// The layout of a four-channel ProTracker module with 31 sample slots, as the loader and the
// module player read it: the header up to the patterns, then the patterns, then the samples.
#pragma once

#include <cstdint>
#include <cstring>

constexpr uint32_t ModuleHeaderBytes = 1084;  // titles, 31 sample headers, order list, tag
constexpr uint32_t ModulePatternBytes = 1024; // 64 rows of 4 channels of 4 bytes
constexpr uint32_t ModuleSampleHeadersAt = 20;
constexpr uint32_t ModuleSampleHeaderBytes = 30;
constexpr uint32_t ModuleSampleLengthAt = 22; // in a sample header: big-endian, 16-bit words
constexpr int ModuleSampleSlots = 31;
constexpr uint32_t ModuleSongLengthAt = 950; // order positions played, 1..128
constexpr uint32_t ModuleRestartAt = 951;    // ignored by ProTracker
constexpr uint32_t ModuleOrderListAt = 952;  // 128 pattern numbers
constexpr int ModuleOrderListEntries = 128;
constexpr uint32_t ModuleTagAt = 1080;

// The tags of four-channel modules from ProTracker, NoiseTracker and StarTrekker.
constexpr const char* ModuleFourChannelTags[] = {"M.K.", "M!K!", "4CHN", "FLT4"};

// Does the header (ModuleHeaderBytes at HEADER) carry one of the four-channel tags?
inline bool ModuleFourChannelTag(const uint8_t* header) {
    for (const char* tag : ModuleFourChannelTags) {
        if (std::memcmp(header + ModuleTagAt, tag, 4) == 0) {
            return true;
        }
    }
    return false;
}
