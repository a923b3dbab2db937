// Where tovrainv-make finds our own invitation: the program and module beside the tool (a
// build directory) or in ../share/tovrainv/ (an installed bin/), and the page in the web
// build beside the build directory or in the same share/tovrainv/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maker {

struct OwnFiles {
    std::vector<uint8_t> image; // tovrainv.exe without its block
    std::vector<uint8_t> block; // its last 133854 bytes
    std::vector<uint8_t> module;
    std::string page; // empty when no page was found
    std::string pagePath, programDir;
};

// Called by tovrainv-make with the directory of the tool itself. False, with ERROR saying
// what is missing where, when the program or the module cannot be read; a missing page is no
// error.
bool FindOwnFiles(const std::string& toolDir, OwnFiles& own, std::string& error);

// Called by tovrainv-make and FindOwnFiles: the whole of file PATH, or false with ERROR the
// system's reason ("No such file or directory").
bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

} // namespace maker
