// The digest of pictures and video memory in the trace and the recordings.
#pragma once

#include <cstddef>
#include <string>

// Called by the trace, the headless host and the tests; lower-case hex sha256 of SIZE bytes at
// DATA.
std::string Sha256Hex(const void* data, size_t size);
