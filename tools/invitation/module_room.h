// How large a module the show has room for.
#pragma once

#include <cstdint>

namespace invitation {

// Called by CheckModule and the tests; the largest module (in bytes) whose heap block the
// default heap holds beside the scenes' blocks at their peak, for the whole show.
uint32_t ModuleRoom();

} // namespace invitation
