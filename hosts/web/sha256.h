// SHA-256 in plain C++ for the browser build, which links no OpenSSL.
#pragma once

#include <cstddef>
#include <string>

// Called by the browser build's Sha256Hex; lower-case hex sha256 of SIZE bytes at DATA.
std::string Sha256HexPortable(const void* data, size_t size);
