// Writing a generator's output so that a failed run leaves the old one as it was: the build
// must never take a half-written or a stale file for a made one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Called by the font's, page text's and module's generators. Writes BYTES to a part of its own
// beside PATH and renames it over PATH; false (and no part left) when either fails.
bool WriteResourceFile(const std::string& path, const std::vector<uint8_t>& bytes);
