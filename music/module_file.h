// LoadAndPlay's look at a module file (laid out as machine/module_layout.h has it).
#pragma once

#include <cstdint>

#include "machine/module_layout.h"

// Called by LoadAndPlay with the first ModuleHeaderBytes of a file; returns the size of the
// whole module they describe (header, patterns, samples), or 0 when they are no
// four-channel module.
uint32_t ModuleSize(const uint8_t* header);
// Called by LoadAndPlay for NoVolumeSlides 1; rewrites the patterns of the module at MODULE
// (SIZE bytes, as ModuleSize gave) so that no note slides its volume.
void LeaveOutVolumeSlides(uint8_t* module, uint32_t size);
