// The one-file page's payloads: the line `var TovraFiles = { imageSize: N, exe: "...", mod:
// "...", mix: "..." };`, where exe and mod are base64 of gzip of the program's own file (the
// WebAssembly image with the block behind it) and of the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maker {

// Called by tovrainv-make. PAGE with its program's block replaced by BLOCK and its module by
// MODULE; on a page that is not one of ours (no such line, payloads that do not decode, a
// program without a block of the right size) returns false and says why in ERROR.
bool RewritePage(const std::string& page, const std::vector<uint8_t>& block,
                 const std::vector<uint8_t>& module, std::string& out, std::string& error);

// Called by RewritePage and the tests: the payloads of PAGE, decoded. False (ERROR says why)
// when PAGE has none.
struct PagePayloads {
    size_t imageSize = 0;
    std::vector<uint8_t> exe, mod;
};
bool ReadPagePayloads(const std::string& page, PagePayloads& payloads, std::string& error);

} // namespace maker
