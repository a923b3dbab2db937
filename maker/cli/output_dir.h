// The made files put into the output directory all at once: written into a hidden directory
// beside it, then renamed into place, so that a failure leaves the directory as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace maker {

struct OutputFile {
    std::string name; // within the directory
    std::vector<uint8_t> bytes;
    bool executable = false;
};

// Called by tovrainv-make. Puts FILES into DIR (made if missing; files of the same names
// replaced, others left alone). False, with ERROR naming the file and the reason, when one
// cannot be written; then DIR holds none of them that it did not hold before.
bool WriteOutputs(const std::string& dir, const std::vector<OutputFile>& files, std::string& error);

} // namespace maker
