// A user's picture made into a resource of the block: decoded (PNG or JPEG), scaled and
// cropped to fill the place it is shown in, and quantized by the generators' own quantizer
// with every property the scenes rely on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/invitation/fault.h"

namespace invitation {

// Called by the block builder with the bytes of the file NAME given for the picture beside
// the pages. Returns the planar-picture resource (stored palette, then 179x203 pixels), or
// nothing with the reasons added to FAULTS (field "picture").
std::vector<uint8_t> FitPlanarPicture(const std::vector<uint8_t>& bytes, const std::string& name,
                                      Faults& faults);
// Called by the block builder with the bytes of the file NAME given for the picture of the
// reveal. Returns the reveal-picture resource (stored palette, then 320x200 pixels), or
// nothing with the reasons added to FAULTS (field "reveal").
std::vector<uint8_t> FitRevealPicture(const std::vector<uint8_t>& bytes, const std::string& name,
                                      Faults& faults);

} // namespace invitation
