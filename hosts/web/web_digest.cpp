// The browser build's digest: the same sha256 as the desktop's, without OpenSSL. Only a trace
// asks for it, and the browser writes none; it is here so the core links unchanged.
#include "hosts/headless/digest.h"
#include "hosts/web/sha256.h"

std::string Sha256Hex(const void* data, size_t size) {
    return Sha256HexPortable(data, size);
}
