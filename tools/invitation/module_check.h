// A user's module, held to what the program's player plays within the heap the show
// leaves it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/invitation/fault.h"

namespace invitation {

// Called by the block builder with the bytes of the file NAME given for the music. True when
// the program would load and play it for the whole show; otherwise false with the reasons
// added to FAULTS (field "music").
bool CheckModule(const std::vector<uint8_t>& bytes, const std::string& name, Faults& faults);

} // namespace invitation
