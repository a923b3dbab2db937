// The block builder: an invitation source and the files it names made into the resource
// block behind the program and the module beside it. The build, tovrainv-make and the maker
// page all call it, so the same source gives the same bytes through each.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/invitation/fault.h"

namespace invitation {

// The files a source names, by the name as written in the source (relative to it).
using Files = std::map<std::string, std::vector<uint8_t>>;

// What the invitation keeps wherever a source leaves something out: our own block
// (133854 bytes) and our own module.
struct OwnContent {
    std::vector<uint8_t> block;
    std::vector<uint8_t> module;
};

struct Made {
    std::vector<uint8_t> block;  // 133854 bytes; empty when there are faults
    std::vector<uint8_t> module; // empty when there are faults
    Faults faults;               // every fault of the source and its files, in source order
};

// Called by the front doors. Reads SOURCE (the text of an invitation source), takes the
// files it names from FILES and makes the block and the module.
Made MakeInvitation(const std::string& source, const Files& files, const OwnContent& own);

// Called by the front doors before they read files; the names of the files SOURCE names
// (picture, reveal, music), in the order the source names them. Faults are left to
// MakeInvitation.
std::vector<std::string> NamedFiles(const std::string& source);

} // namespace invitation
