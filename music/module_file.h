// The layout of a four-channel ProTracker module with 31 sample slots, as LoadAndPlay reads it:
// the header up to the patterns, then the patterns, then the sample data.
#pragma once

#include <cstdint>

constexpr uint32_t ModuleHeaderBytes = 1084;  // titles, 31 sample headers, order list, tag
constexpr uint32_t ModulePatternBytes = 1024; // 64 rows of 4 channels of 4 bytes
constexpr uint32_t ModuleSongLengthAt = 950;  // order positions played, 1..128
constexpr uint32_t ModuleRestartAt = 951;     // ignored by ProTracker
constexpr uint32_t ModuleOrderListAt = 952;   // 128 pattern numbers

// Called by LoadAndPlay with the first ModuleHeaderBytes of a file; returns the size of the
// whole module they describe (header, patterns, samples), or 0 when they are no
// four-channel module.
uint32_t ModuleSize(const uint8_t* header);
// Called by LoadAndPlay for NoVolumeSlides 1; rewrites the patterns of the module at MODULE
// (SIZE bytes, as ModuleSize gave) so that no note slides its volume.
void LeaveOutVolumeSlides(uint8_t* module, uint32_t size);
