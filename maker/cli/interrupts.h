// What tovrainv-make leaves when it is interrupted (Ctrl+C, SIGTERM, a closed terminal) while
// it writes: nothing. The work directory and the files in it are removed, and the tool ends
// with 130.
#pragma once

#include <string>
#include <vector>

namespace maker {

// Called by WriteOutputs before it writes into WORK: an interrupt from then on removes WORK's
// FILES and WORK itself. The strings are copied; no allocation happens in the handler.
void RemoveOnInterrupt(const std::string& work, const std::vector<std::string>& files);
// Called by WriteOutputs once its files are in place (or removed): an interrupt ends the tool
// as usual again.
void KeepOnInterrupt();

} // namespace maker
